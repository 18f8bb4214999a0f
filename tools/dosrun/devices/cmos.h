#pragma once
// The CMOS clock chip behind ports 70h (register index) and 71h (data): the
// real-time clock in BCD from the host's local time, status registers A to D with
// the update-in-progress bit, and the rest of its 128 bytes as an AT machine's.

#include "ports.h"

#include <array>
#include <ctime>
#include <functional>

namespace quill::dosrun {

class Cmos : public PortDevice {
public:
    // `now` gives the host time (seconds and nanoseconds); tests set their own clock.
    using Clock = std::function<struct timespec()>;
    explicit Cmos(Clock now = {});

    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;

    uint8_t read(uint8_t index);

private:
    static bool isClockRegister(uint8_t index);
    uint8_t clockRegister(uint8_t index, const struct timespec& now) const;
    void updateChecksum();

    Clock now_;
    uint8_t index_ = 0x0D;
    std::array<uint8_t, 128> ram_{};
};

} // namespace quill::dosrun
