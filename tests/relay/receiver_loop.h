#pragma once
// A small event loop around quill::relay::Receiver for tests and benchmarks: it polls the
// descriptors the receiver asks to watch and records every block it hands over.

#include "relay/relay_receiver.h"

#include <chrono>
#include <functional>
#include <set>
#include <vector>

struct ReceivedBlock {
    std::vector<unsigned char> data;
    unsigned long wParam = 0;
    unsigned long dwData = 0;
};

class ReceiverLoop {
public:
    ReceiverLoop();
    bool Register() { return m_receiver.Register(); }
    const std::string& EndpointPath() const { return m_receiver.EndpointPath(); }
    quill::relay::Receiver& Receiver() { return m_receiver; }

    // Serves the receiver until `done` holds or the time is up; returns `done()`.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Serves the receiver for a while.
    void RunFor(std::chrono::milliseconds time);

    std::vector<ReceivedBlock> blocks;
    std::set<int> watched;
    // Runs inside the receiver's handler, after the block has been recorded.
    std::function<void()> whileHandling;

private:
    void PollOnce(int timeoutMs);
    quill::relay::Receiver m_receiver;
};
