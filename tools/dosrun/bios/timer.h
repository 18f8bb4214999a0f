#pragma once
// The BIOS clock: ticks since midnight at 18.2 per second, and the pace of the
// timer interrupt (IRQ 0).

#include <chrono>
#include <cstdint>

namespace quill::dosrun {

class Timer {
public:
    static constexpr uint32_t kTicksPerDay = 0x1800B0;

    Timer();
    // Ticks since midnight by the host's local clock.
    static uint32_t ticksSinceMidnight();
    // How many timer interrupts are due since the last call (at most a few, so a
    // stalled host does not flood the program).
    int dueInterrupts();

private:
    std::chrono::steady_clock::time_point next_;
};

} // namespace quill::dosrun
