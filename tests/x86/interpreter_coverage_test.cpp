// The instruction set against the interpreter, which keeps a switch of its own for
// speed: every form runs on exactly the processor models that have it, and every
// opcode a model runs is a form of the instruction set for that model.

#include "cpu/cpu.h"
#include "disassembler.h"
#include "instruction_set.h"
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quill;
using dosrun::CpuModel;
using Bytes = std::vector<uint8_t>;
using quill::test::hexBytes;

constexpr uint16_t kCode = 0x1000;

// A small machine that runs one instruction at a time from a clean start.
class Machine {
public:
    explicit Machine(CpuModel model) : cpu_(memory_, model) {
        // Assemblers never write POP CS; without it the 8086 stops at 0Fh as at any
        // opcode it lacks, and the later processors' two-byte opcodes stay apart.
        cpu_.setPopCs(false);
    }

    // True when the processor runs `code` as an instruction.
    bool runs(const Bytes& code) {
        Bytes padded = code;
        padded.resize(24, 0x00);
        for (size_t i = 0; i < padded.size(); ++i)
            memory_.write8(dosrun::Memory::linear(kCode, uint16_t(i)), padded[i]);
        cpu_.resume();
        cpu_.setSeg(dosrun::CS, kCode);
        cpu_.setIp(0);
        cpu_.setSeg(dosrun::SS, 0x2000);
        cpu_.setSeg(dosrun::DS, 0x3000);
        cpu_.setSeg(dosrun::ES, 0x4000);
        cpu_.reg16(dosrun::SP) = 0xFFF0;
        for (int r :
             {dosrun::AX, dosrun::CX, dosrun::DX, dosrun::BX, dosrun::BP, dosrun::SI, dosrun::DI})
            cpu_.reg16(r) = 0x0010;
        cpu_.setFlags(0);
        cpu_.run(1);
        return cpu_.stopReason() != dosrun::Stop::Unsupported;
    }

private:
    dosrun::Memory memory_;
    dosrun::Cpu cpu_;
};

struct Model {
    CpuModel model;
    x86::Cpu has; // the newest processor whose instructions it runs
    const char* name;
};
// The 386 model runs the few 486 additions too.
const Model kModels[] = {{CpuModel::I8086, x86::Cpu::I8086, "8086"},
                         {CpuModel::I186, x86::Cpu::I186, "80186"},
                         {CpuModel::I386, x86::Cpu::I486, "80386"}};

bool hasSreg(const x86::Form& f) {
    for (int i = 0; i < f.opCount; ++i)
        if (f.ops[i] == x86::Opd::SREG) return true;
    return false;
}

// Whether a model runs a form: from its first processor on, unless the 80386 dropped it.
// Every model runs the coprocessor escapes: with no coprocessor (as here) they read
// their operand and do nothing.
bool modelRuns(const Model& m, const x86::Form& f) {
    if (f.has(x86::Fpu)) return true;
    if (f.has(x86::Pre386) && m.model == CpuModel::I386) return false;
    return f.cpu <= m.has;
}

// One encoding of a form: the second register, or [BX] for a memory-only operand.
Bytes sample(const x86::Form& f) {
    Bytes b;
    if (f.opsize32) b.push_back(0x66);
    if (f.addrsize32) b.push_back(0x67);
    b.insert(b.end(), f.opcode, f.opcode + f.opcodeLen);
    if (f.plusReg) b.back() = uint8_t(b.back() + 1);
    if (f.takesModrm()) {
        int reg = f.modrmDigit >= 0 ? f.modrmDigit : 0;
        b.push_back(uint8_t(f.memoryOnly() ? (reg << 3) | 7 : 0xC1 | (reg << 3)));
    }
    return b; // immediates and targets read the zeros after it
}

// The forms of the instruction set that `op` (after 0Fh for map 1) with `modrm` stands
// for on model `m`, with or without a 66h prefix.
std::vector<const x86::Form*> formsOf(const Model& m, bool o32, int map, uint8_t op,
                                      uint8_t modrm) {
    std::vector<const x86::Form*> found;
    const int reg = (modrm >> 3) & 7;
    for (const x86::Form& f : x86::instructionSet()) {
        if (f.has(x86::Prefix) || f.addrsize32 || (f.opsize32 && !o32) || !modelRuns(m, f))
            continue;
        int fmap = f.opcode[0] == 0x0F && f.opcodeLen > 1 ? 1 : 0;
        if (fmap != map) continue;
        uint8_t first = f.opcode[map];
        if (f.plusReg ? (op < first || op > first + 7) : op != first) continue;
        if (f.modrmDigit >= 0 && reg != f.modrmDigit && !f.has(x86::RegIgnored)) continue;
        if (f.takesModrm() && (modrm >> 6) == 3 && f.memoryOnly()) continue;
        if (f.modrmReg && hasSreg(f) && reg > 5) continue;
        found.push_back(&f);
    }
    return found;
}

TEST(InterpreterCoverage, EveryFormRunsOnTheModelsThatHaveIt) {
    std::ostringstream report;
    int checked = 0;
    for (const Model& m : kModels) {
        Machine machine(m.model);
        for (const x86::Form& f : x86::instructionSet()) {
            if (f.has(x86::Prefix)) continue;
            Bytes b = sample(f);
            bool expected = modelRuns(m, f);
            ++checked;
            if (machine.runs(b) != expected)
                report << m.name << (expected ? " does not run " : " runs ") << f.mnemonic << " "
                       << hexBytes(b) << "\n";
        }
    }
    EXPECT_GT(checked, 1500);
    EXPECT_EQ(report.str(), "");
}

TEST(InterpreterCoverage, EveryOpcodeAModelRunsIsAFormForThatModel) {
    std::ostringstream report;
    int running = 0;
    for (const Model& m : kModels) {
        Machine machine(m.model);
        for (int map = 0; map < 2; ++map)
            for (int op = 0; op < 256; ++op) {
                // Prefix bytes stand before an instruction, not for one.
                bool prefix = map == 0 && (op == 0x66 || op == 0x67 || op == 0x0F);
                for (const x86::Form& f : x86::instructionSet())
                    prefix |= map == 0 && f.has(x86::Prefix) && f.opcode[0] == op;
                if (prefix) continue;
                for (int o32 = 0; o32 < 2; ++o32)
                    for (int reg = 0; reg < 8; ++reg)
                        for (int mod : {0, 3}) {
                            // [BX] or the second register
                            uint8_t modrm =
                                uint8_t(mod == 3 ? 0xC1 | (reg << 3) : 0x07 | (reg << 3));
                            Bytes b;
                            if (o32) b.push_back(0x66);
                            if (map) b.push_back(0x0F);
                            b.push_back(uint8_t(op));
                            b.push_back(modrm);
                            if (!machine.runs(b)) continue;
                            ++running;
                            auto forms = formsOf(m, o32, map, uint8_t(op), modrm);
                            bool documented = false;
                            for (const x86::Form* f : forms)
                                documented |= !f->has(x86::Undocumented);
                            Bytes padded = b;
                            padded.resize(16, 0);
                            auto shown = disasm::decode(padded.data(), padded.size(), 0);
                            if (forms.empty() || (documented && shown.mnemonic == "DB"))
                                report << m.name << " runs " << hexBytes(b) << " (\""
                                       << shown.text() << "\")\n";
                        }
            }
    }
    EXPECT_GT(running, 5000);
    EXPECT_EQ(report.str(), "");
}

} // namespace
