#include "instruction_set.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quill::x86 {
namespace {

struct Row {
    const char* mnemonic;
    const char* operands; // comma-separated operand classes
    const char* encoding;
    Cpu cpu;
    uint16_t flags;
};

#define X86(mnemonic, operands, encoding, cpu, flags)                                              \
    {mnemonic, operands, encoding, Cpu::I##cpu, flags},
const Row kRows[] = {
#include "instructions.def"
};
#undef X86

[[noreturn]] void badRow(const Row& r, std::string_view what) {
    std::fprintf(stderr, "instruction set: %s %s: cannot read %.*s\n", r.mnemonic, r.operands,
                 int(what.size()), what.data());
    std::abort();
}

[[gnu::cold]] Opd operandClass(const Row& r, std::string_view s) {
    static const std::pair<std::string_view, Opd> kNames[] = {
        {"r8", Opd::R8},
        {"r16", Opd::R16},
        {"r32", Opd::R32},
        {"rm8", Opd::RM8},
        {"rm16", Opd::RM16},
        {"rm32", Opd::RM32},
        {"m", Opd::M},
        {"m16", Opd::M16},
        {"m32", Opd::M32},
        {"m64", Opd::M64},
        {"m80", Opd::M80},
        {"m16:16", Opd::M16COLON16},
        {"m16&16", Opd::M16AND16},
        {"moffs8", Opd::MOFFS8},
        {"moffs16", Opd::MOFFS16},
        {"moffs32", Opd::MOFFS32},
        {"AL", Opd::AL},
        {"AX", Opd::AX},
        {"EAX", Opd::EAX},
        {"CL", Opd::CL},
        {"DX", Opd::DX},
        {"ES", Opd::ES},
        {"CS", Opd::CS},
        {"SS", Opd::SS},
        {"DS", Opd::DS},
        {"FS", Opd::FS},
        {"GS", Opd::GS},
        {"sreg", Opd::SREG},
        {"1", Opd::ONE},
        {"3", Opd::THREE},
        {"imm8", Opd::IMM8},
        {"imm16", Opd::IMM16},
        {"imm32", Opd::IMM32},
        {"simm8", Opd::SIMM8},
        {"rel8", Opd::REL8},
        {"rel16", Opd::REL16},
        {"ptr16:16", Opd::PTR16COLON16},
        {"esc", Opd::ESC},
        {"rm", Opd::RM},
        {"ST", Opd::ST},
        {"ST(i)", Opd::STI},
    };
    for (const auto& [name, opd] : kNames)
        if (s == name) return opd;
    badRow(r, s);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[gnu::cold]] Form parse(const Row& r) {
    Form f;
    f.mnemonic = r.mnemonic;
    f.cpu = r.cpu;
    f.flags = r.flags;
    for (std::string_view ops(r.operands); !ops.empty();) {
        size_t comma = ops.find(',');
        if (f.opCount == 3) badRow(r, ops);
        f.ops[f.opCount++] = operandClass(r, ops.substr(0, comma));
        if (comma == std::string_view::npos) break;
        ops.remove_prefix(comma + 1);
    }
    for (std::string_view enc(r.encoding); !enc.empty();) {
        size_t space = enc.find(' ');
        std::string_view w = enc.substr(0, space);
        enc = space == std::string_view::npos ? std::string_view() : enc.substr(space + 1);
        if (w == "o32")
            f.opsize32 = true;
        else if (w == "a32")
            f.addrsize32 = true;
        else if (w == "/r")
            f.modrmReg = true;
        else if (w.size() == 2 && w[0] == '/' && w[1] >= '0' && w[1] <= '7')
            f.modrmDigit = w[1] - '0';
        else if (w == "ib" || w == "iw" || w == "id") {
            if (f.immCount == 2) badRow(r, w);
            f.immSizes[f.immCount++] = w[1] == 'b' ? 1 : w[1] == 'w' ? 2 : 4;
        } else if (w == "cb" || w == "cw" || w == "cd")
            f.targetSize = w[1] == 'b' ? 1 : w[1] == 'w' ? 2 : 4;
        else {
            if (w.size() == 4 && w.substr(2) == "+r") {
                f.plusReg = true;
                w = w.substr(0, 2);
            }
            int hi = w.size() == 2 ? hexDigit(w[0]) : -1, lo = w.size() == 2 ? hexDigit(w[1]) : -1;
            if (hi < 0 || lo < 0 || f.opcodeLen == 3) badRow(r, w);
            f.opcode[f.opcodeLen++] = uint8_t(hi * 16 + lo);
        }
    }
    if (f.opcodeLen == 0) badRow(r, r.encoding);
    return f;
}

[[noreturn]] void badForm(const Form& f, const char* what) {
    std::fprintf(stderr, "instruction set: %s: %s\n", f.mnemonic, what);
    std::abort();
}

} // namespace

const std::vector<Form>& instructionSet() {
    static const std::vector<Form> forms = [] {
        std::vector<Form> v;
        v.reserve(sizeof kRows / sizeof kRows[0]);
        for (const Row& r : kRows) v.push_back(parse(r));
        return v;
    }();
    return forms;
}

DecodeIndex::DecodeIndex() {
    const std::vector<Form>& forms = instructionSet();
    for (const Form& f : forms)
        if (f.modrmDigit >= 0 && !f.has(Undocumented)) {
            int map = f.opcode[0] == 0x0F && f.opcodeLen > 1 ? 1 : 0;
            group_[map][f.opcode[map]] = true;
        }
    // Forms with their own byte first, so that a register-in-opcode form can give way.
    for (int pass = 0; pass < 2; ++pass)
        for (const Form& f : forms) {
            int map = f.opcode[0] == 0x0F && f.opcodeLen > 1 ? 1 : 0;
            // A coprocessor register form's register is in its second byte: no other
            // form's byte to give way to.
            bool late = f.plusReg && f.opcodeLen == map + 1;
            if (late != (pass == 1) || f.has(Prefix) || f.has(Undocumented)) continue;
            uint8_t op = f.opcode[map];
            if (f.plusReg && f.opcodeLen > map + 1) {
                // A coprocessor register form: the register is in the ModRM byte's r/m.
                slots_[map][op][(f.opcode[map + 1] >> 3) & 7].push_back(&f);
                continue;
            }
            for (int r = 0; r < (f.plusReg ? 8 : 1); ++r) {
                uint8_t b = uint8_t(op + r);
                if (f.plusReg) {
                    bool own = false;
                    for (const auto* c : slots_[map][b][8]) own |= !c->plusReg;
                    if (own) continue;
                }
                if (!group_[map][b]) {
                    slots_[map][b][8].push_back(&f);
                } else if (f.has(RegIgnored) || f.modrmReg) {
                    for (int reg = 0; reg < 8; ++reg) slots_[map][b][reg].push_back(&f);
                } else if (f.modrmDigit >= 0) {
                    slots_[map][b][f.modrmDigit].push_back(&f);
                } else if (f.opcodeLen > map + 1) {
                    // A fixed byte where a group opcode has its ModRM (as coprocessor
                    // register forms have) is filed under that byte's reg field.
                    slots_[map][b][(f.opcode[map + 1] >> 3) & 7].push_back(&f);
                } else {
                    badForm(f, "no ModRM digit on a group opcode");
                }
            }
        }
}

const DecodeIndex& decodeIndex() {
    static const DecodeIndex index;
    return index;
}

} // namespace quill::x86
