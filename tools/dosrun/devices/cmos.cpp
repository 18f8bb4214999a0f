#include "cmos.h"

namespace quill::dosrun {

namespace {

uint8_t bcd(int v) {
    return uint8_t(((v / 10) << 4) | (v % 10));
}

struct timespec hostNow() {
    struct timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// The chip updates its time registers once a second and raises update-in-progress
// for the last 244 microseconds before that; a program reads it as a short pulse
// before each second begins. The pulse is made a little longer here, so that a
// loop that waits for it sees it even between two host time reads.
constexpr long kUpdateWindowNs = 2'000'000;

} // namespace

Cmos::Cmos(Clock now) : now_(now ? std::move(now) : Clock(hostNow)) {
    ram_[0x0A] = 0x26; // 32.768 kHz time base, 1024 Hz periodic rate
    ram_[0x0B] = 0x02; // 24-hour clock, BCD, no interrupts enabled
    ram_[0x0C] = 0x00;
    ram_[0x0D] = 0x80; // battery good, contents valid
    ram_[0x0E] = 0x00; // power-on diagnosis: no fault
    ram_[0x0F] = 0x00; // shutdown status: normal
    ram_[0x10] = 0x40; // drive A: 1.44 MB, no drive B:
    ram_[0x12] = 0x00; // no hard disk types in these bytes
    ram_[0x14] = 0x01; // equipment: one floppy drive, VGA display, no coprocessor
    ram_[0x15] = 0x80; // base memory: 640 KB
    ram_[0x16] = 0x02;
    ram_[0x17] = 0x00; // no extended memory
    ram_[0x18] = 0x00;
    ram_[0x30] = 0x00;
    ram_[0x31] = 0x00;
    updateChecksum();
}

void Cmos::updateChecksum() {
    // Bytes 10h to 2Dh are summed into 2Eh (high) and 2Fh (low).
    unsigned sum = 0;
    for (int i = 0x10; i <= 0x2D; ++i) sum += ram_[size_t(i)];
    ram_[0x2E] = uint8_t(sum >> 8);
    ram_[0x2F] = uint8_t(sum);
}

// Seconds, minutes, hours, weekday, day, month, year and century: read from the host clock.
bool Cmos::isClockRegister(uint8_t index) {
    switch (index) {
    case 0x00:
    case 0x02:
    case 0x04:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x32:
        return true;
    default:
        return false;
    }
}

uint8_t Cmos::clockRegister(uint8_t index, const struct timespec& now) const {
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    const bool binary = ram_[0x0B] & 0x04;
    auto value = [binary](int v) { return binary ? uint8_t(v) : bcd(v); };
    switch (index) {
    case 0x00:
        return value(tm.tm_sec);
    case 0x02:
        return value(tm.tm_min);
    case 0x04: {
        if (ram_[0x0B] & 0x02) return value(tm.tm_hour);
        int h = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        return uint8_t(value(h) | (tm.tm_hour >= 12 ? 0x80 : 0));
    }
    case 0x06:
        return value(tm.tm_wday + 1); // 1 is Sunday
    case 0x07:
        return value(tm.tm_mday);
    case 0x08:
        return value(tm.tm_mon + 1);
    case 0x09:
        return value(tm.tm_year % 100);
    case 0x32:
        return value((tm.tm_year + 1900) / 100);
    default:
        return ram_[index];
    }
}

uint8_t Cmos::read(uint8_t index) {
    index &= 0x7F;
    const struct timespec now = now_();
    if (isClockRegister(index)) return clockRegister(index, now);
    switch (index) {
    case 0x0A: {
        bool updating = now.tv_nsec >= 1'000'000'000L - kUpdateWindowNs;
        return uint8_t((ram_[0x0A] & 0x7F) | (updating ? 0x80 : 0));
    }
    case 0x0C: {
        uint8_t v = ram_[0x0C]; // reading clears the interrupt flags
        ram_[0x0C] = 0;
        return v;
    }
    case 0x0D:
        return 0x80;
    default:
        return ram_[index];
    }
}

uint8_t Cmos::in(uint16_t port) {
    if (port == 0x71) return read(index_);
    return 0xFF; // the index register is write-only
}

void Cmos::out(uint16_t port, uint8_t value) {
    if (port == 0x70) {
        index_ = value & 0x7F; // bit 7 masks the NMI, which nothing raises here
        return;
    }
    if (isClockRegister(index_)) return; // the clock follows the host
    switch (index_) {
    case 0x0C:
    case 0x0D:
        return; // the flags are read-only
    case 0x0A:
        ram_[0x0A] = value & 0x7F;
        return;
    default:
        ram_[index_] = value;
        if (index_ >= 0x10 && index_ <= 0x2D) updateChecksum();
        return;
    }
}

} // namespace quill::dosrun
