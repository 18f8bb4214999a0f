#pragma once
// What the processor's IN and OUT reach: a device behind one or more I/O ports. The
// processor sees one such device, the bus that routes each port to the device there.

#include <cstdint>

namespace quill::dosrun {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint8_t value) = 0;
};

} // namespace quill::dosrun
