#pragma once
// The generated table of instruction encodings the disassembler is checked over:
// every one-byte opcode and the 80386 two-byte ones, each with every ModRM byte
// where it takes one, and operand-size and segment prefixes on a sample.

#include <cstdint>
#include <vector>

namespace debug_test {

using Bytes = std::vector<uint8_t>;

inline bool takesModrm(uint8_t op) {
    if (op < 0x40) return (op & 7) < 4;
    return (op >= 0x80 && op <= 0x8F) || op == 0x62 || op == 0x69 || op == 0x6B ||
           (op >= 0xC0 && op <= 0xC1) || (op >= 0xC4 && op <= 0xC7) || (op >= 0xD0 && op <= 0xD3) ||
           op == 0xF6 || op == 0xF7 || op == 0xFE || op == 0xFF;
}

// Immediate bytes after the opcode (and ModRM) of a one-byte opcode; -1 when the
// opcode is left out of the table (prefixes, coprocessor, undocumented).
inline int immediateBytes(uint8_t op, uint8_t reg) {
    if (op < 0x40) {
        int f = op & 7;
        if (f == 4) return 1;
        if (f == 5) return 2;
        if (f >= 6)
            return (op == 0x0F || op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E) ? -1 : 0;
        return 0;
    }
    if (op >= 0x40 && op <= 0x61) return 0;
    if (op >= 0x63 && op <= 0x67) return -1;
    if (op >= 0x70 && op <= 0x7F) return 1;
    if (op >= 0xB0 && op <= 0xB7) return 1;
    if (op >= 0xB8 && op <= 0xBF) return 2;
    if (op >= 0xD8 && op <= 0xDF) return -1;
    switch (op) {
    case 0x62:
        return 0;
    case 0x68:
    case 0x69:
    case 0x81:
    case 0xA9:
    case 0xC2:
    case 0xCA:
    case 0xE8:
    case 0xE9:
        return 2;
    case 0x6A:
    case 0x6B:
    case 0x80:
    case 0x83:
    case 0xA8:
    case 0xCD:
    case 0xD4:
    case 0xD5:
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE4:
    case 0xE5:
    case 0xE6:
    case 0xE7:
    case 0xEB:
        return 1;
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3:
        return 2;
    case 0x9A:
    case 0xEA:
        return 4;
    case 0xC8:
        return 3;
    case 0xC6:
        return reg == 0 ? 1 : -1;
    case 0xC7:
        return reg == 0 ? 2 : -1;
    case 0x8F:
        return reg == 0 ? 0 : -1;
    case 0xF6:
        return reg == 0 ? 1 : reg == 1 ? -1 : 0;
    case 0xF7:
        return reg == 0 ? 2 : reg == 1 ? -1 : 0;
    case 0xFE:
        return reg <= 1 ? 0 : -1;
    case 0xFF:
        return reg == 7 ? -1 : 0;
    case 0xC0:
    case 0xC1:
        return reg == 6 ? -1 : 1;
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
        return reg == 6 ? -1 : 0;
    case 0x82: // an alias of 80h that later processors dropped
    case 0xD6:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF3:
    case 0x0F:
        return -1;
    default:
        return 0;
    }
}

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

// Two-byte 0F opcodes: {second byte, takes ModRM, immediate bytes}.
struct TwoByte {
    uint8_t op;
    bool modrm;
    int imm;
};
inline const std::vector<TwoByte>& twoByteOpcodes() {
    static const std::vector<TwoByte> t = [] {
        std::vector<TwoByte> v;
        for (int c = 0x80; c <= 0x8F; ++c) v.push_back({uint8_t(c), false, 2});
        for (int c = 0x90; c <= 0x9F; ++c) v.push_back({uint8_t(c), true, 0});
        for (int c : {0xA0, 0xA1, 0xA8, 0xA9}) v.push_back({uint8_t(c), false, 0});
        for (int c : {0xA3, 0xAB, 0xB3, 0xBB, 0xA5, 0xAD, 0xAF, 0xB2, 0xB4, 0xB5, 0xB6, 0xBE, 0xBC,
                      0xBD, 0xB0, 0xB1, 0xC0, 0xC1})
            v.push_back({uint8_t(c), true, 0});
        for (int c : {0xA4, 0xAC, 0xBA}) v.push_back({uint8_t(c), true, 1});
        return v;
    }();
    return t;
}

inline bool memoryOnly(uint8_t op, bool twoByte) {
    if (twoByte) return op == 0xB2 || op == 0xB4 || op == 0xB5;
    return op == 0x62 || op == 0x8D || op == 0xC4 || op == 0xC5;
}

// Every encoding of the table.
inline std::vector<Bytes> opcodeTable() {
    std::vector<Bytes> cases;
    for (int op = 0; op < 256; ++op) {
        uint8_t o = uint8_t(op);
        if (takesModrm(o)) {
            for (int m = 0; m < 256; ++m) {
                uint8_t modrm = uint8_t(m);
                int imm = immediateBytes(o, (modrm >> 3) & 7);
                if (imm < 0) continue;
                if ((modrm >> 6) == 3 && memoryOnly(o, false)) continue;
                if ((o == 0x8C || o == 0x8E) && ((modrm >> 3) & 7) > 5) continue;
                if (o == 0x8E && ((modrm >> 3) & 7) == 1) continue; // MOV CS,x
                Bytes b{o, modrm};
                appendOperandBytes(b, displacementBytes(modrm), 0);
                appendOperandBytes(b, imm, 2);
                cases.push_back(b);
            }
        } else {
            int imm = immediateBytes(o, 0);
            if (imm < 0) continue;
            Bytes b{o};
            appendOperandBytes(b, imm, 2);
            cases.push_back(b);
        }
    }
    for (const TwoByte& t : twoByteOpcodes()) {
        if (t.modrm) {
            for (int m = 0; m < 256; ++m) {
                uint8_t modrm = uint8_t(m);
                int reg = (modrm >> 3) & 7;
                if (t.op == 0xBA && reg < 4) continue;
                if (t.op >= 0x90 && t.op <= 0x9F && reg != 0) continue; // SETcc is /0
                if ((modrm >> 6) == 3 && memoryOnly(t.op, true)) continue;
                Bytes b{0x0F, t.op, modrm};
                appendOperandBytes(b, displacementBytes(modrm), 0);
                appendOperandBytes(b, t.imm, 2);
                cases.push_back(b);
            }
        } else {
            Bytes b{0x0F, t.op};
            appendOperandBytes(b, t.imm, 2);
            cases.push_back(b);
        }
    }
    // Prefixes on a sample: segment overrides on memory operands, string
    // instructions with REP, and 32-bit operands.
    for (uint8_t seg : {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65})
        for (uint8_t modrm : {0x07, 0x46, 0x86, 0x06, 0x00}) {
            Bytes b{seg, 0x8B, modrm};
            appendOperandBytes(b, displacementBytes(modrm), 0);
            cases.push_back(b);
            cases.push_back(Bytes{seg, 0xA1, 0x34, 0x12});
        }
    for (uint8_t rep : {0xF2, 0xF3})
        for (uint8_t s :
             {0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0x6C, 0x6D, 0x6E, 0x6F})
            cases.push_back(Bytes{rep, s});
    for (uint8_t op : {0x01, 0x03, 0x05, 0x40, 0x50, 0x89, 0x8B, 0xB8, 0x99, 0x98,
                       0xA5, 0xAD, 0x60, 0x61, 0x9C, 0x9D, 0xCF, 0xF7, 0xD1, 0x0F}) {
        Bytes b{0x66, op};
        if (op == 0x0F) {
            b.push_back(0xB6);
            b.push_back(0x07);
        } else if (takesModrm(op)) {
            b.push_back(op == 0xF7 ? 0xD8 : 0x07);
        }
        if (op == 0x05 || op == 0xB8) appendOperandBytes(b, 4, 2);
        cases.push_back(b);
    }
    // Instructions that exist only with 32-bit operands.
    for (uint8_t modrm : {0x07, 0x46, 0xC1})
        for (uint8_t op : {0xB7, 0xBF}) {
            Bytes b{0x66, 0x0F, op, modrm};
            appendOperandBytes(b, displacementBytes(modrm), 0);
            cases.push_back(b);
        }
    for (int r = 0xC8; r <= 0xCF; ++r) cases.push_back(Bytes{0x66, 0x0F, uint8_t(r)});
    return cases;
}

} // namespace debug_test
