#include "pic.h"

namespace quill::dosrun {

namespace {

// Priority order with the slave cascaded on IRQ 2: 0, 1, 8 to 15, then 3 to 7.
constexpr int kPriority[15] = {0, 1, 8, 9, 10, 11, 12, 13, 14, 15, 3, 4, 5, 6, 7};

} // namespace

Pic::Pic() {
    chips_[0].base = 0x08;
    chips_[1].base = 0x70;
    // The BIOS leaves the timer, the keyboard, the cascade and the clock chip's IRQ 8
    // open and the rest masked, as on a PC with no other adapters.
    imr_ = 0xFEF8;
}

int Pic::highestPending() const {
    for (int irq : kPriority) {
        uint16_t bit = uint16_t(1u << irq);
        if (isr_ & bit) return -1; // something of higher priority is in service
        if (irq >= 8 && (imr_ & 0x04)) continue;
        if ((irr_ & bit) && !(imr_ & bit)) return irq;
    }
    return -1;
}

int Pic::acknowledge() {
    int irq = highestPending();
    if (irq < 0) return -1;
    uint16_t bit = uint16_t(1u << irq);
    irr_ = uint16_t(irr_ & ~bit);
    isr_ = uint16_t(isr_ | bit);
    if (irq >= 8) isr_ |= 0x04;
    return irq < 8 ? chips_[0].base + irq : chips_[1].base + (irq - 8);
}

void Pic::withdraw(int vector) {
    for (int chip = 0; chip < 2; ++chip) {
        int irq = vector - chips_[chip].base;
        if (irq < 0 || irq > 7) continue;
        irq += chip * 8;
        endOfInterrupt(irq);
        request(irq);
        return;
    }
}

void Pic::endOfInterrupt(int irq) {
    isr_ = uint16_t(isr_ & ~(1u << irq));
    if (irq >= 8 && !(isr_ & 0xFF00)) isr_ = uint16_t(isr_ & ~0x04);
}

void Pic::command(int chip, uint8_t value) {
    Chip& c = chips_[chip];
    const int shift = chip * 8;
    if (value & 0x10) { // ICW1: start of initialisation
        c.initStep = 2;
        c.needIcw4 = value & 1;
        imr_ = uint16_t(imr_ & ~(0xFF << shift));
        isr_ = uint16_t(isr_ & ~(0xFF << shift));
        return;
    }
    if (value & 0x08) { // OCW3
        if (value & 0x02) c.readIsr = value & 1;
        return;
    }
    // OCW2: end of interrupt, non-specific (20h) or specific (60h + level).
    int op = value >> 5;
    if (op == 1 || op == 5) {
        uint8_t own = uint8_t(isr_ >> shift);
        for (int level : {0, 1, 2, 3, 4, 5, 6, 7}) // the highest in service
            if (own & (1 << level)) {
                isr_ = uint16_t(isr_ & ~(1u << (level + shift)));
                break;
            }
    } else if (op == 3 || op == 7) {
        isr_ = uint16_t(isr_ & ~(1u << ((value & 7) + shift)));
    }
}

void Pic::data(int chip, uint8_t value) {
    Chip& c = chips_[chip];
    const int shift = chip * 8;
    switch (c.initStep) {
    case 2:
        c.base = value & 0xF8;
        c.initStep = 3;
        return;
    case 3:
        c.initStep = c.needIcw4 ? 4 : 0;
        return;
    case 4:
        c.initStep = 0;
        return;
    default:
        imr_ = uint16_t((imr_ & ~(0xFF << shift)) | (value << shift));
        return;
    }
}

uint8_t Pic::in(uint16_t port) {
    const int chip = port >= 0xA0 ? 1 : 0;
    const int shift = chip * 8;
    if (port & 1) return uint8_t(imr_ >> shift);
    return uint8_t((chips_[chip].readIsr ? isr_ : irr_) >> shift);
}

void Pic::out(uint16_t port, uint8_t value) {
    const int chip = port >= 0xA0 ? 1 : 0;
    if (port & 1)
        data(chip, value);
    else
        command(chip, value);
}

} // namespace quill::dosrun
