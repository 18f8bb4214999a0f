#include "system.h"

#include "cpu/cpu.h"
#include "host/terminal.h"
#include "video.h"

#include <algorithm>

namespace quill::dosrun {

void SystemServices::int15(Cpu& cpu) {
    switch (cpu.ah()) {
    case 0x86: {
        // Wait CX:DX microseconds.
        uint32_t us = (uint32_t(cpu.reg16(CX)) << 16) | cpu.reg16(DX);
        video_.refresh();
        terminal_.flush();
        wait_(std::chrono::microseconds(std::min<uint32_t>(us, 5000000)));
        cpu.setCarry(false);
        return;
    }
    case 0x88:
        cpu.reg16(AX) = 0;
        cpu.setCarry(false);
        return;
    default:
        cpu.reg8(AH) = 0x86;
        cpu.setCarry(true);
        return;
    }
}

} // namespace quill::dosrun
