#include "ports.h"

#include <cstdio>

namespace quill::dosrun {

void PortBus::attach(uint16_t first, uint16_t last, PortDevice* device) {
    for (uint32_t p = first; p <= last && p < kDecoded; ++p) table_[p] = device;
}

uint8_t PortBus::in(uint16_t port) {
    if (PortDevice* d = deviceAt(port)) return d->in(port);
    unanswered(port, false);
    return 0xFF;
}

void PortBus::out(uint16_t port, uint8_t value) {
    if (PortDevice* d = deviceAt(port)) return d->out(port, value);
    unanswered(port, true);
}

void PortBus::unanswered(uint16_t port, bool write) {
    if (noted_[port]) return;
    noted_[port] = true;
    if (!note_) return;
    char text[112];
    std::snprintf(text, sizeof text,
                  write ? "port %04Xh: no device here; what the program writes to it is ignored"
                        : "port %04Xh: no device here; it reads as FFh",
                  port);
    note_(text);
}

} // namespace quill::dosrun
