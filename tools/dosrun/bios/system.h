#pragma once
// The BIOS system services of INT 15h that real-mode programs use: the wait of
// AH=86h and the extended memory size of AH=88h (none here).

#include <chrono>
#include <functional>

namespace quill::dosrun {

class Cpu;
class Terminal;
class Video;

class SystemServices {
public:
    // `wait` spends a service's wait; the machine bounds it by its limits.
    using Wait = std::function<void(std::chrono::microseconds)>;

    SystemServices(Video& video, Terminal& terminal, Wait wait)
        : video_(video), terminal_(terminal), wait_(std::move(wait)) {}

    void int15(Cpu& cpu);

private:
    Video& video_;
    Terminal& terminal_;
    Wait wait_;
};

} // namespace quill::dosrun
