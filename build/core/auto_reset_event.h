#pragma once
// An auto-reset event: Set lets exactly one waiter through (or the next one, when nobody
// waits); a wait can also be cut short by a stop request.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace build {

class StopSource;

class AutoResetEvent {
public:
    void Set();
    void Reset();
    // Waits up to `timeout`; true when the event came (and is reset again). Returns false
    // at once when `stop` is requested, before or during the wait.
    bool Wait(std::chrono::milliseconds timeout, const StopSource* stop = nullptr);
    // Wakes every waiter to look at its stop request.
    void WakeAll();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled = false;
};

// A stop request shared by the workers of one view. Requesting it wakes every wait that
// watches it (the waits on the event, and the pauses).
class StopSource {
public:
    explicit StopSource(AutoResetEvent& event) : m_event(event) {}
    void RequestStop();
    bool StopRequested() const;
    // Sleeps for `time`; false when cut short by a stop request.
    bool SleepFor(std::chrono::milliseconds time) const;

private:
    AutoResetEvent& m_event;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_stopped;
    bool m_stop = false;
};

} // namespace build
