#pragma once
// The IDE's side of the relay channel. It registers an endpoint under the window
// class name and hands each block a relay sends to a callback. It never blocks: the
// owner's event loop watches the descriptors it asks for and calls OnReadable.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "relay/relay_protocol.h"

namespace quill::relay {

class Receiver {
public:
    // Called on the event loop's thread with the block: cbData bytes (never more than 4096).
    // The acknowledgement goes back to the sender after this returns.
    using BlockHandler = std::function<void(const unsigned char* data, std::size_t cbData,
                                            unsigned long wParam, unsigned long dwData)>;
    // Asks the event loop to start (watch = true) or stop watching fd for readability.
    using WatchHandler = std::function<void(int fd, bool watch)>;

    Receiver(BlockHandler onBlock, WatchHandler onWatch);
    ~Receiver(); // unregisters the endpoint and closes every fd
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    bool Register();         // creates the endpoint under "QUILLWIN"; false on failure
    void OnReadable(int fd); // the event loop calls this when a watched fd is readable
    const std::string& EndpointPath() const;

    // A connection that has not delivered its whole message by then is dropped (5000 ms
    // unless set otherwise; tests shorten it).
    static constexpr std::chrono::milliseconds kIncompleteLimit{5000};
    void SetIncompleteLimit(std::chrono::milliseconds limit) { incompleteLimit_ = limit; }
    std::chrono::milliseconds IncompleteLimit() const { return incompleteLimit_; }
    // At most this many connections wait for their message; the oldest goes first.
    static constexpr std::size_t kMaxPending = 16;

private:
    struct Connection {
        std::chrono::steady_clock::time_point deadline;
        unsigned char header[kHeaderSize] = {};
        std::size_t headerBytes = 0;
        MessageHeader decoded;
        Block payload{};
        std::size_t payloadBytes = 0;
    };

    void AcceptAll();
    void ReadFrom(int fd);
    void Deliver(int fd, const Connection& connection);
    void Drop(int fd);
    void DropExpired();
    void DropOldest();

    BlockHandler onBlock_;
    WatchHandler onWatch_;
    std::string endpointPath_;
    int listenFd_ = -1;
    std::chrono::milliseconds incompleteLimit_ = kIncompleteLimit;
    std::map<int, Connection> connections_;
};

} // namespace quill::relay
