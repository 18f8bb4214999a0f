#include "relay/relay_receiver.h"

#include "relay/relay_endpoint.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quill::relay {

Receiver::Receiver(BlockHandler onBlock, WatchHandler onWatch)
    : onBlock_(std::move(onBlock)), onWatch_(std::move(onWatch)) {}

Receiver::~Receiver() {
    while (!connections_.empty()) Drop(connections_.begin()->first);
    if (listenFd_ >= 0) {
        onWatch_(listenFd_, false);
        close(listenFd_);
        unlink(endpointPath_.c_str());
    }
}

const std::string& Receiver::EndpointPath() const {
    return endpointPath_;
}

bool Receiver::Register() {
    if (listenFd_ >= 0) return true;
    const auto folder = EndpointFolder(true);
    if (!folder) return false;
    // Every receiver of the process has an endpoint of its own.
    static std::atomic<unsigned> s_instances{0};
    const std::string path = quill::relay::EndpointPath(*folder, getpid(), s_instances++);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    unlink(path.c_str()); // a leftover of an earlier process with our id
    // The folder is private already; the socket itself is for its owner only as well. (The
    // mode is set after binding: a narrower umask would hold for every thread of the IDE.)
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, static_cast<int>(kMaxPending)) != 0) {
        close(fd);
        if (bound) unlink(path.c_str());
        return false;
    }
    listenFd_ = fd;
    endpointPath_ = path;
    onWatch_(listenFd_, true);
    return true;
}

void Receiver::OnReadable(int fd) {
    DropExpired();
    if (fd == listenFd_ && fd >= 0)
        AcceptAll();
    else if (connections_.count(fd) != 0)
        ReadFrom(fd);
}

void Receiver::AcceptAll() {
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return; // EAGAIN: nothing more waiting; anything else: try on the next event
        }
        const auto uid = PeerUid(fd);
        if (!uid || *uid != getuid()) {
            close(fd);
            continue;
        }
        if (connections_.size() >= kMaxPending) DropOldest();
        Connection connection;
        connection.deadline = std::chrono::steady_clock::now() + incompleteLimit_;
        connections_.emplace(fd, connection);
        onWatch_(fd, true);
    }
}

void Receiver::ReadFrom(int fd) {
    Connection& connection = connections_.at(fd);
    for (;;) {
        unsigned char* target = nullptr;
        std::size_t wanted = 0;
        if (connection.headerBytes < kHeaderSize) {
            target = connection.header + connection.headerBytes;
            wanted = kHeaderSize - connection.headerBytes;
        } else {
            target = connection.payload.data() + connection.payloadBytes;
            wanted = connection.decoded.cbData - connection.payloadBytes;
        }
        if (wanted > 0) {
            const ssize_t got = recv(fd, target, wanted, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (got <= 0) return Drop(fd); // closed early, or a broken connection
            if (connection.headerBytes < kHeaderSize) {
                connection.headerBytes += static_cast<std::size_t>(got);
                if (connection.headerBytes < kHeaderSize) continue;
                connection.decoded = DecodeHeader(connection.header);
                if (!IsAcceptableHeader(connection.decoded)) return Drop(fd);
            } else {
                connection.payloadBytes += static_cast<std::size_t>(got);
            }
            if (connection.payloadBytes < connection.decoded.cbData) continue;
        }
        // The whole message is here: take it out of the table before the handler runs,
        // so that nothing the handler does can reach this connection again.
        const Connection complete = connection;
        connections_.erase(fd);
        onWatch_(fd, false);
        Deliver(fd, complete);
        return;
    }
}

void Receiver::Deliver(int fd, const Connection& connection) {
    onBlock_(connection.payload.data(), connection.decoded.cbData, connection.decoded.wParam,
             connection.decoded.dwData);
    const unsigned char ack = kAckByte;
    // The sender waits for this byte and has nothing else queued, so it fits at once.
    (void)send(fd, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
}

void Receiver::Drop(int fd) {
    connections_.erase(fd);
    onWatch_(fd, false);
    close(fd);
}

void Receiver::DropExpired() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = connections_.begin(); it != connections_.end();) {
        const int fd = it->first;
        const bool expired = it->second.deadline <= now;
        ++it;
        if (expired) Drop(fd);
    }
}

void Receiver::DropOldest() {
    auto oldest = connections_.begin();
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        if (it->second.deadline < oldest->second.deadline) oldest = it;
    if (oldest != connections_.end()) Drop(oldest->first);
}

} // namespace quill::relay
