#include "step_rules.h"

namespace quill::debug {

using namespace quill::dosrun;

bool stepRunsOver(Machine& machine, const disasm::Instruction& in, bool over) {
    if (over && in.runsOver) return true;
    Cpu& cpu = machine.cpu();
    Memory& memory = machine.memory();
    const uint8_t op = memory.readAt(cpu.seg(CS), cpu.ip());
    if (op != 0xCD && op != 0xCC && op != 0xCE) return false;
    const uint8_t vector = op == 0xCD   ? memory.readAt(cpu.seg(CS), uint16_t(cpu.ip() + 1))
                           : op == 0xCC ? 3
                                        : 4;
    return memory.read16(uint32_t(vector) * 4 + 2) == Machine::kBiosSegment &&
           !(op == 0xCE && !(cpu.flags() & flag::OF));
}

std::optional<Stop> stepRepElement(Machine& machine, const disasm::Instruction& in) {
    Cpu& cpu = machine.cpu();
    if (!in.mnemonic.starts_with("REP") || in.memory.addr32) return std::nullopt;
    const uint16_t count = cpu.reg16(CX);
    if (count <= 1) return std::nullopt;
    const uint16_t start = cpu.ip();
    cpu.reg16(CX) = 1;
    const Stop why = machine.step();
    if (why != Stop::Running && why != Stop::Limit && why != Stop::Breakpoint) return why;
    cpu.reg16(CX) = uint16_t(count - 1);
    const bool compares = in.mnemonic.find("CMPS") != std::string::npos ||
                          in.mnemonic.find("SCAS") != std::string::npos;
    const bool zero = cpu.flags() & flag::ZF;
    const bool ends = compares && (in.mnemonic.starts_with("REPNZ") ? zero : !zero);
    if (!ends) cpu.setIp(start);
    return why;
}

} // namespace quill::debug
