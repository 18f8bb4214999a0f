// The commands about code and registers: A, R and U.

#include "display.h"
#include "line_assembler.h"
#include "register_names.h"
#include "session.h"

namespace quill::debug {

using namespace quill::dosrun;

void Session::assemble(Cursor& c) {
    if (!c.atEnd()) nextAssemble_ = c.address(machine_.cpu().seg(CS));
    c.expectEnd();
    const asm86::LineCpu cpu = options_.run.cpu == CpuModel::I386   ? asm86::LineCpu::I386
                               : options_.run.cpu == CpuModel::I186 ? asm86::LineCpu::I186
                                                                    : asm86::LineCpu::I8086;
    std::string line;
    for (;;) {
        std::string prompt = hex4(nextAssemble_.segment) + ":" + hex4(nextAssemble_.offset) + " ";
        if (!input_.read(prompt, line)) break;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) break;
        asm86::LineResult r;
        try {
            r = asm86::assembleLine(line, nextAssemble_.segment, nextAssemble_.offset, cpu);
        } catch (const std::exception&) { // a line the assembler cannot take is an error too
            r.ok = false;
        }
        if (!r.ok) {
            print(std::string(prompt.size() + first, ' ') + "^ Error\n");
            continue;
        }
        writeBytes(nextAssemble_, r.bytes);
        nextAssemble_.offset = uint16_t(nextAssemble_.offset + r.bytes.size());
    }
}

void Session::registers(Cursor& c) {
    Cpu& cpu = machine_.cpu();
    if (c.atEnd()) {
        print(registerBlock(cpu, machine_.memory()));
        nextUnassemble_ = {cpu.seg(CS), cpu.ip()};
        return;
    }
    size_t at = c.position();
    std::string name = c.word();
    c.expectEnd();
    std::string line;
    if (name == "N") {
        print(coprocessorBlock(cpu.fpu()));
        return;
    }
    if (name == "F") {
        std::string prompt = flagNames(cpu.flags()) + "  -";
        if (!input_.read(prompt, line)) return;
        Cursor f = cursor(line, 0);
        uint32_t flags = cpu.flags();
        while (!f.atEnd()) {
            size_t where = f.position();
            std::string word = f.word();
            bool known = false;
            for (const FlagName& fl : kFlags) {
                if (word == fl.set) flags |= fl.bit, known = true;
                if (word == fl.clear) flags &= ~fl.bit, known = true;
            }
            if (!known) {
                print(std::string(prompt.size() + where, ' ') + "^ Error\n");
                return;
            }
        }
        cpu.setFlags(flags);
        return;
    }
    for (const RegisterName& r : kRegisters) {
        if (name != r.name) continue;
        uint16_t value = r.reg >= 0             ? cpu.reg16(r.reg)
                         : r.reg == kIpRegister ? cpu.ip()
                                                : cpu.seg(-1 - r.reg);
        if (!input_.read(std::string(r.name) + " " + hex4(value) + "\n:", line)) return;
        Cursor v = cursor(line, 0);
        if (v.atEnd()) return;
        try {
            uint16_t n = uint16_t(v.number(0xFFFF));
            v.expectEnd();
            if (r.reg >= 0)
                cpu.reg16(r.reg) = n;
            else if (r.reg == kIpRegister)
                cpu.setIp(n);
            else
                cpu.setSeg(-1 - r.reg, n);
        } catch (const BadInput& bad) {
            print(std::string(bad.column + 1, ' ') + "^ Error\n");
        }
        return;
    }
    throw BadInput{at};
}

void Session::unassemble(Cursor& c) {
    Range r;
    if (c.atEnd()) {
        r.start = nextUnassemble_;
        r.length = 32;
    } else {
        r = c.range(machine_.cpu().seg(CS), 32);
        c.expectEnd();
    }
    const Memory& memory = machine_.memory();
    uint32_t done = 0;
    Address at = r.start;
    while (done < r.length) {
        if (auto label = symbols_.at(at)) print(*label + ":\n");
        // The source lines whose code starts here; at the first instruction also the
        // line it lies inside.
        for (const std::string& source : symbols_.sourceLinesAt(at, done == 0))
            print(source + "\n");
        disasm::Instruction in = decodeAt(memory, at.segment, at.offset);
        print(instructionLine(memory, at.segment, at.offset, in) + "\n");
        done += uint32_t(in.length);
        at.offset = uint16_t(at.offset + in.length);
        if (at.offset < r.start.offset) break; // wrapped at the segment's end
    }
    nextUnassemble_ = at;
}

} // namespace quill::debug
