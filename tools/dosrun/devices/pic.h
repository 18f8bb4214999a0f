#pragma once
// The two interrupt controllers (8259A) of an AT behind ports 20h/21h and A0h/A1h:
// requests, the mask registers, the in-service bits that the end-of-interrupt
// command clears, and the vector bases the BIOS programs (08h and 70h).

#include "ports.h"

#include <cstdint>

namespace quill::dosrun {

class Pic : public PortDevice {
public:
    Pic();

    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;

    // A device raises IRQ `irq` (0 to 15).
    void request(int irq) { irr_ |= uint16_t(1u << irq); }
    // The vector of the request the processor should take now (and marks it in
    // service), or -1 when none is unmasked above what is in service.
    int acknowledge();
    // Takes back an acknowledged request for `vector` that the processor never took.
    void withdraw(int vector);
    // The BIOS's own end of interrupt for `irq`, as its handlers send it.
    void endOfInterrupt(int irq);

    uint16_t mask() const { return imr_; }
    uint16_t inService() const { return isr_; }
    uint16_t requests() const { return irr_; }

private:
    struct Chip {
        int initStep = 0; // which initialisation word comes next (0: none)
        bool needIcw4 = false;
        bool readIsr = false;
        uint8_t base = 0;
    };
    int highestPending() const;
    void command(int chip, uint8_t value);
    void data(int chip, uint8_t value);

    Chip chips_[2];
    uint16_t irr_ = 0, isr_ = 0, imr_ = 0;
};

} // namespace quill::dosrun
