#include "terminal_handoff.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quill::dap {

namespace {

sockaddr_un addressOf(const std::string& name, socklen_t& length) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // An abstract name: a leading NUL, then the name.
    size_t n = std::min(name.size(), sizeof a.sun_path - 2);
    std::memcpy(a.sun_path + 1, name.data(), n);
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

} // namespace

TerminalHandoff::~TerminalHandoff() {
    for (int fd : {listener_, connection_, terminal_})
        if (fd >= 0) close(fd);
}

std::string TerminalHandoff::listen() {
    static std::atomic<int> counter{0};
    std::string name = "quill-debug-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return "";
    socklen_t length = 0;
    sockaddr_un a = addressOf(name, length);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), length) != 0 ||
        ::listen(listener_, 1) != 0)
        return "";
    return name;
}

int TerminalHandoff::accept(int timeoutMs) {
    struct pollfd p {
        listener_, POLLIN, 0
    };
    if (listener_ < 0 || poll(&p, 1, timeoutMs) <= 0) return -1;
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection_ < 0) return -1;
    char byte = 0;
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io{&byte, 1};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    struct pollfd q {
        connection_, POLLIN, 0
    };
    if (poll(&q, 1, timeoutMs) <= 0 || recvmsg(connection_, &m, MSG_CMSG_CLOEXEC) <= 0) return -1;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) return -1;
    std::memcpy(&terminal_, CMSG_DATA(c), sizeof(int));
    return terminal_;
}

int TerminalHandoff::serve(const std::string& name) {
    // Ctrl+C in this terminal is a key for the program, not the end of the helper.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    sockaddr_un a = addressOf(name, length);
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), length) != 0) return 1;
    char byte = 0;
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io{&byte, 1};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    int fd = 0;
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    if (sendmsg(s, &m, 0) != 1) return 1;
    // The terminal stays the program's until the adapter closes its end.
    char drain[64];
    while (read(s, drain, sizeof drain) > 0) {
    }
    return 0;
}

} // namespace quill::dap
