#pragma once
// Encodings of every form of the instruction set, for checking the disassembler and
// the line assembler over: each ModRM byte a form allows, each register of a
// register-in-opcode form, recognisable operand bytes, and prefixes on a sample.

#include "instruction_set.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace debug_test {

using Bytes = std::vector<uint8_t>;

// Displacement bytes for a 16-bit ModRM byte.
inline int displacementBytes(uint8_t modrm) {
    int mod = modrm >> 6, rm = modrm & 7;
    if (mod == 1) return 1;
    if (mod == 2 || (mod == 0 && rm == 6)) return 2;
    return 0;
}

inline void appendOperandBytes(Bytes& b, int count, uint8_t seed) {
    // Fixed, recognisable bytes: a negative byte displacement, words below 8000h.
    static const uint8_t kFill[] = {0xF2, 0x34, 0x56, 0x12, 0x78, 0x1A};
    for (int i = 0; i < count; ++i) b.push_back(uint8_t(kFill[(i + seed) % 6]));
}

inline bool hasOperand(const quill::x86::Form& f, quill::x86::Opd o) {
    for (int i = 0; i < f.opCount; ++i)
        if (f.ops[i] == o) return true;
    return false;
}

// Bytes after the opcode and ModRM: immediates, jump targets, direct addresses.
inline int operandBytes(const quill::x86::Form& f) {
    using quill::x86::Opd;
    int n = f.targetSize;
    for (int i = 0; i < f.immCount; ++i) n += f.immSizes[i];
    if (hasOperand(f, Opd::MOFFS8) || hasOperand(f, Opd::MOFFS16) || hasOperand(f, Opd::MOFFS32))
        n += 2;
    return n;
}

// The string instructions, which take a REP prefix.
inline bool isString(const quill::x86::Form& f) {
    static const char* const kNames[] = {"MOVS", "CMPS", "SCAS", "LODS", "STOS", "INS", "OUTS"};
    if (f.opCount != 0) return false;
    for (const char* n : kNames)
        if (std::strncmp(f.mnemonic, n, std::strlen(n)) == 0 &&
            std::strlen(f.mnemonic) == std::strlen(n) + 1)
            return true;
    return false;
}

// A list of encodings that keeps each once, in the order first added.
struct EncodingList {
    std::vector<Bytes> cases;
    std::set<Bytes> seen;
    void add(const Bytes& b) {
        if (seen.insert(b).second) cases.push_back(b);
    }
};

// Every encoding, once. Prefixes stand before instructions only; the encodings only a
// disassembler reads are left out (ndisasm reads 8087 instructions at the coprocessor
// escapes, and takes neither 82h nor MOVZX with two word operands).
inline std::vector<Bytes> tableEncodings() {
    using namespace quill::x86;
    EncodingList list;
    auto add = [&](const Bytes& b) { list.add(b); };
    for (const Form& f : instructionSet()) {
        if (f.has(Prefix) || f.has(DecodeOnly) || f.has(Undocumented)) continue;
        Bytes head;
        if (f.opsize32) head.push_back(0x66);
        if (f.addrsize32) head.push_back(0x67);
        head.insert(head.end(), f.opcode, f.opcode + f.opcodeLen - 1);
        const int imm = operandBytes(f);
        const int map = f.opcode[0] == 0x0F && f.opcodeLen > 1 ? 1 : 0;
        for (int r = 0; r < (f.plusReg ? 8 : 1); ++r) {
            const uint8_t last = uint8_t(f.opcode[f.opcodeLen - 1] + r);
            // 90h is NOP, not XCHG AX,AX
            if (f.plusReg && f.opcodeLen == map + 1 &&
                decodeIndex().candidates(map, last, 0).front() != &f &&
                !decodeIndex().candidates(map, last, 0).front()->plusReg)
                continue;
            Bytes b = head;
            b.push_back(last);
            if (!f.takesModrm()) {
                appendOperandBytes(b, imm, 2);
                add(b);
                continue;
            }
            for (int m = 0; m < 256; ++m) {
                uint8_t modrm = uint8_t(m);
                int reg = (modrm >> 3) & 7;
                if (f.modrmDigit >= 0 && reg != f.modrmDigit) continue;
                if ((modrm >> 6) == 3 && f.memoryOnly()) continue;
                if (hasOperand(f, Opd::SREG) && reg > 5) continue;
                // MOV CS,x, which the assembler refuses
                if (f.opcode[0] == 0x8E && reg == 1) continue;
                Bytes c = b;
                c.push_back(modrm);
                appendOperandBytes(c, displacementBytes(modrm), 0);
                appendOperandBytes(c, imm, 2);
                add(c);
            }
        }
    }
    // Prefixes on a sample: segment overrides on memory operands, string
    // instructions with REP.
    for (const Form& p : instructionSet()) {
        if (!p.has(Prefix)) continue;
        uint8_t prefix = p.opcode[0];
        if (prefix == 0xF2 || prefix == 0xF3) {
            for (const Form& s : instructionSet())
                if (isString(s)) {
                    Bytes b{prefix};
                    if (s.opsize32) b.push_back(0x66);
                    b.push_back(s.opcode[0]);
                    add(b);
                }
        } else if (prefix != 0xF0) {
            for (uint8_t modrm : {0x07, 0x46, 0x86, 0x06, 0x00}) {
                Bytes b{prefix, 0x8B, modrm};
                appendOperandBytes(b, displacementBytes(modrm), 0);
                add(b);
            }
            add(Bytes{prefix, 0xA1, 0x34, 0x12});
        }
    }
    return list.cases;
}

// A few encodings of each form, for a record of the exact text the disassembler
// writes: a byte and a word displacement, a direct address and a register where the
// form takes ModRM, each also with a 66h prefix and one with a segment override.
inline std::vector<Bytes> formSamples() {
    using namespace quill::x86;
    EncodingList list;
    auto add = [&](const Bytes& b) { list.add(b); };
    for (const Form& f : instructionSet()) {
        if (f.has(Prefix) || f.has(Undocumented)) continue;
        Bytes head;
        if (f.addrsize32) head.push_back(0x67);
        head.insert(head.end(), f.opcode, f.opcode + f.opcodeLen - 1);
        head.push_back(uint8_t(f.opcode[f.opcodeLen - 1] + (f.plusReg ? 2 : 0)));
        const int imm = operandBytes(f);
        std::vector<Bytes> bodies;
        if (!f.takesModrm()) {
            Bytes b = head;
            appendOperandBytes(b, imm, 2);
            bodies.push_back(b);
        } else {
            const int reg = f.modrmDigit >= 0 ? f.modrmDigit : 2;
            for (int mod_rm : {0x40, 0x86, 0x06, 0xC3}) {
                if (mod_rm == 0xC3 && f.memoryOnly()) continue;
                uint8_t modrm = uint8_t(mod_rm | (reg << 3));
                Bytes b = head;
                b.push_back(modrm);
                appendOperandBytes(b, displacementBytes(modrm), 0);
                appendOperandBytes(b, imm, 2);
                bodies.push_back(b);
            }
        }
        for (const Bytes& b : bodies) {
            add(b);
            Bytes wide{0x66};
            wide.insert(wide.end(), b.begin(), b.end());
            add(wide);
        }
        Bytes over{0x26};
        over.insert(over.end(), bodies[0].begin(), bodies[0].end());
        add(over);
    }
    return list.cases;
}

} // namespace debug_test
