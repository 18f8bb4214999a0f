/*
 * Feeds a receiver from a poll loop: the receiver names the descriptors to watch through a
 * callback, PollOnce hands it the ready ones, and the data it delivers collects in blocks.
 * RunUntil and RunFor repeat PollOnce up to a time limit.
 */
#include "receiver_loop.h"

#include <poll.h>

ReceiverLoop::ReceiverLoop()
    : m_receiver(
          [this](const unsigned char* data, std::size_t size, unsigned long wParam,
                 unsigned long dwData) {
              blocks.push_back({std::vector<unsigned char>(data, data + size), wParam, dwData});
              if (whileHandling) whileHandling();
          },
          [this](int fd, bool watch) {
              if (watch)
                  watched.insert(fd);
              else
                  watched.erase(fd);
          }) {}

void ReceiverLoop::PollOnce(int timeoutMs) {
    std::vector<pollfd> fds;
    for (const int fd : watched) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
    // Walks the copy because OnReadable can change watched; a descriptor dropped earlier in this
    // round is skipped.
    for (const pollfd& entry : fds)
        if (entry.revents != 0 && watched.count(entry.fd) != 0) m_receiver.OnReadable(entry.fd);
}

bool ReceiverLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one already true succeeds even with a zero
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // Often what is waited for is another thread's or process's doing, not a socket's:
        // look again soon.
        PollOnce(1);
    }
    return true;
}

void ReceiverLoop::RunFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now())
        PollOnce(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()));
}
