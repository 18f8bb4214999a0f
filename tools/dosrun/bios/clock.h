#pragma once
// The BIOS clock: the count of timer ticks since midnight, 18.2 a second, that the
// BIOS keeps at 0040:006Ch (with the midnight flag at 0040:0070h), its timer interrupt
// handler (INT 08h) and its time services (INT 1Ah).

#include "cpu/memory.h"

#include <cstdint>

namespace quill::dosrun {

class Cpu;
class Pic;
class Pit;

class BiosClock {
public:
    static constexpr uint32_t kTicksPerDay = 0x1800B0;

    explicit BiosClock(Memory& memory) : mem_(memory) {}

    // Ticks since midnight by the host's local clock.
    static uint32_t ticksSinceMidnight();
    // INT 08h, the handler of the timer interrupt (IRQ 0): one tick.
    void int08(Pic& pic, const Pit& pit);
    // INT 1Ah: the tick count, and the time and date of the real-time clock.
    void int1A(Cpu& cpu);

private:
    Memory& mem_;
};

} // namespace quill::dosrun
