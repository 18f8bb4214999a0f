#include "build/core/auto_reset_event.h"

namespace build {

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_changed.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout, const StopSource* stop) {
    std::unique_lock lock(m_mutex);
    const bool came = m_changed.wait_for(
        lock, timeout, [&] { return m_signalled || (stop != nullptr && stop->StopRequested()); });
    if (!came || !m_signalled) return false;
    if (stop != nullptr && stop->StopRequested()) {
        // A stopped waiter must not swallow the event meant for another view's waiter.
        m_changed.notify_one();
        return false;
    }
    m_signalled = false;
    return true;
}

void AutoResetEvent::WakeAll() {
    // Taking the lock orders the wake-up after a waiter's check of its stop request.
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

void StopSource::RequestStop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    m_event.WakeAll();
}

bool StopSource::StopRequested() const {
    std::lock_guard lock(m_mutex);
    return m_stop;
}

bool StopSource::SleepFor(std::chrono::milliseconds time) const {
    std::unique_lock lock(m_mutex);
    return !m_stopped.wait_for(lock, time, [&] { return m_stop; });
}

} // namespace build
