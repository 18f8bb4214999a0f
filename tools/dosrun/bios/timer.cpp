#include "timer.h"

#include <ctime>

namespace quill::dosrun {

namespace {
constexpr auto kTickLength = std::chrono::microseconds(54925);
}

Timer::Timer() : next_(std::chrono::steady_clock::now() + kTickLength) {}

uint32_t Timer::ticksSinceMidnight() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    double seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + now.tv_nsec / 1e9;
    return uint32_t(seconds * double(kTicksPerDay) / 86400.0) % kTicksPerDay;
}

int Timer::dueInterrupts() {
    auto now = std::chrono::steady_clock::now();
    int due = 0;
    while (next_ <= now && due < 4) {
        next_ += kTickLength;
        ++due;
    }
    if (next_ <= now) next_ = now + kTickLength;
    return due;
}

} // namespace quill::dosrun
