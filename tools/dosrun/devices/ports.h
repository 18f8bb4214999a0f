#pragma once
// The I/O port space: one table that routes each port number to the device that
// answers it. A port nothing answers reads FFh and ignores writes; the first use of
// each such port is reported once.

#include "cpu/port_device.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quill::dosrun {

// To the processor the whole port space is one device.
class PortBus final : public PortDevice {
public:
    // Every device of the PC sits below 400h.
    static constexpr uint16_t kDecoded = 0x400;

    explicit PortBus(std::function<void(const std::string&)> note = {}) : note_(std::move(note)) {}

    // Routes ports `first` to `last` (inclusive) to `device`.
    void attach(uint16_t first, uint16_t last, PortDevice* device);
    // The device at `port`, or nullptr.
    PortDevice* deviceAt(uint16_t port) const { return port < kDecoded ? table_[port] : nullptr; }

    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;
    uint16_t in16(uint16_t port) { return uint16_t(in(port) | (in(uint16_t(port + 1)) << 8)); }
    void out16(uint16_t port, uint16_t value) {
        out(port, uint8_t(value));
        out(uint16_t(port + 1), uint8_t(value >> 8));
    }

private:
    void unanswered(uint16_t port, bool write);

    std::array<PortDevice*, kDecoded> table_{};
    std::vector<bool> noted_ = std::vector<bool>(65536, false);
    std::function<void(const std::string&)> note_;
};

} // namespace quill::dosrun
