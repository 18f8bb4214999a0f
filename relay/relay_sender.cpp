#include "relay/relay_sender.h"

#include "relay/relay_endpoint.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quill::relay {

namespace {

std::optional<pid_t> ParentOf(pid_t pid) {
    // The fourth field of /proc/<pid>/stat; the second (the name) may hold blanks and
    // parentheses, so parsing starts after its last ')'.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) return std::nullopt;
    return parent;
}

enum class Attempt { Delivered, Stale, NotTaken, TimedOut };

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void RemoveIfStale(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid())
        unlink(path.c_str());
}

// Waits for the acknowledgement byte until `deadline`; -1 when time ran out.
ssize_t ReceiveAck(int fd, unsigned char& ack, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(std::min<long long>(left.count() + 1, 1 << 30)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue; // the deadline is looked at again
        const ssize_t got = recv(fd, &ack, 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return got < 0 ? 0 : got;
    }
}

Attempt SendTo(const std::string& path, const Block& block, std::chrono::milliseconds limit) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return Attempt::Stale;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Attempt::Stale;
    int rc = 0;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool gone = errno == ECONNREFUSED;
        close(fd);
        if (gone) RemoveIfStale(path);
        return Attempt::Stale;
    }
    const auto uid = PeerUid(fd);
    if (!uid || *uid != getuid()) {
        close(fd);
        return Attempt::Stale; // not ours: never hand our text to another user
    }
    // An IDE that stops reading holds a send no longer than the limit either.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    timeval sendLimit{};
    sendLimit.tv_sec = time_t(limit.count() / 1000);
    sendLimit.tv_usec = suseconds_t(limit.count() % 1000 * 1000);
    if (sendLimit.tv_sec == 0 && sendLimit.tv_usec == 0) sendLimit.tv_usec = 1000;
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    const auto header = EncodeHeader(MessageHeader{});
    Attempt result = Attempt::NotTaken;
    if (WriteAll(fd, header.data(), header.size()) && WriteAll(fd, block.data(), block.size())) {
        unsigned char ack = 0;
        const ssize_t got = ReceiveAck(fd, ack, deadline);
        if (got < 0)
            result = Attempt::TimedOut;
        else if (got == 1 && ack == kAckByte)
            result = Attempt::Delivered;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        result = Attempt::TimedOut;
    }
    close(fd);
    return result;
}

} // namespace

std::vector<pid_t> AncestorProcesses() {
    std::vector<pid_t> ancestors;
    pid_t pid = getppid();
    while (pid > 1 && ancestors.size() < 64) {
        ancestors.push_back(pid);
        const auto parent = ParentOf(pid);
        if (!parent) break;
        pid = *parent;
    }
    return ancestors;
}

SendResult SendBlock(const Block& block, std::chrono::milliseconds ackLimit) {
    bool timedOut = false;
    // The window that started us named its endpoint; only one in our own private folders
    // is taken (the peer's user is checked as for every other).
    if (const char* named = std::getenv(kEndpointVariable); named && *named) {
        const std::string path = named;
        const auto slash = path.rfind('/');
        const std::vector<std::string> folders = EndpointFolders();
        const bool ours =
            slash != std::string::npos && EndpointPid(std::string_view(path).substr(slash + 1)) &&
            std::find(folders.begin(), folders.end(), path.substr(0, slash)) != folders.end();
        if (ours) {
            switch (SendTo(path, block, ackLimit)) {
            case Attempt::Delivered:
                return SendResult::Delivered;
            case Attempt::NotTaken:
                return SendResult::NotTaken;
            case Attempt::TimedOut:
                timedOut = true; // that IDE hangs: another may take it
                break;
            case Attempt::Stale:
                break; // that IDE is gone: look for another as a relay started by hand does
            }
        }
    }
    std::vector<Endpoint> endpoints;
    for (const std::string& folder : EndpointFolders()) {
        std::vector<Endpoint> found = ListEndpoints(folder);
        endpoints.insert(endpoints.end(), found.begin(), found.end());
    }
    std::stable_sort(endpoints.begin(), endpoints.end(),
                     [](const Endpoint& a, const Endpoint& b) { return a.pid < b.pid; });
    // The IDE that started us (directly or through a terminal) comes first.
    const std::vector<pid_t> ancestors = AncestorProcesses();
    auto rank = [&](const Endpoint& endpoint) {
        const auto at = std::find(ancestors.begin(), ancestors.end(), endpoint.pid);
        return at == ancestors.end() ? ancestors.size() : std::size_t(at - ancestors.begin());
    };
    std::stable_sort(endpoints.begin(), endpoints.end(),
                     [&](const Endpoint& a, const Endpoint& b) { return rank(a) < rank(b); });
    for (const Endpoint& endpoint : endpoints) {
        switch (SendTo(endpoint.path, block, ackLimit)) {
        case Attempt::Delivered:
            return SendResult::Delivered;
        case Attempt::NotTaken:
            return SendResult::NotTaken;
        case Attempt::TimedOut:
            timedOut = true; // a hung IDE: the next one may take it
            break;
        case Attempt::Stale:
            break;
        }
    }
    return timedOut ? SendResult::NotTaken : SendResult::NoWindow;
}

} // namespace quill::relay
