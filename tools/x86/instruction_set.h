// The x86 instruction set as data: every instruction form of instructions.def, read
// once, for the assembler to encode from and the disassembler to decode with.
#pragma once

#include <cstdint>
#include <vector>

namespace quill::x86 {

enum class Cpu : uint8_t { I8086 = 0, I186 = 1, I286 = 2, I386 = 3, I486 = 4 };

// Operand classes; instructions.def names them.
enum class Opd : uint8_t {
    None,
    R8,
    R16,
    R32,
    RM8,
    RM16,
    RM32,
    M,
    M16,
    M32,
    M64,
    M80,
    M16COLON16, // m16:16, a far pointer
    M16AND16,   // m16&16, two words
    MOFFS8,
    MOFFS16,
    MOFFS32,
    AL,
    AX,
    EAX,
    CL,
    DX,
    ES,
    CS,
    SS,
    DS,
    FS,
    GS,
    SREG,
    ONE,
    THREE,
    IMM8,
    IMM16,
    IMM32,
    SIMM8,
    REL8,
    REL16,
    PTR16COLON16,
    ESC, // the coprocessor escape's number
    RM,  // register or memory of no stated size
    ST,  // the coprocessor's stack top
    STI, // a coprocessor stack register, ST(i), numbered in the last opcode byte
};

// Flags of a form; instructions.def explains them.
enum FormFlag : uint16_t {
    DecodeOnly = 1,
    Fixed16 = 2,
    Sized = 4,
    Jump = 8,
    Over = 16,
    Prefix = 32,
    RegIgnored = 64,
    Undocumented = 128,
    Pre386 = 256,
    Fpu = 512,
    NoWait = 1024,
    Wait = 2048,
};

struct Form {
    const char* mnemonic = "";
    Opd ops[3] = {Opd::None, Opd::None, Opd::None};
    uint8_t opCount = 0;
    uint8_t opcode[3] = {0, 0, 0};
    uint8_t opcodeLen = 0;
    int8_t modrmDigit = -1;       // /0../7
    bool modrmReg = false;        // /r
    bool plusReg = false;         // register number added to the last opcode byte
    bool opsize32 = false;        // o32: 66h prefix
    bool addrsize32 = false;      // a32: 67h prefix
    uint8_t immSizes[2] = {0, 0}; // ib iw id, in operand order
    uint8_t immCount = 0;
    uint8_t targetSize = 0; // cb cw cd
    Cpu cpu = Cpu::I8086;
    uint16_t flags = 0;

    bool has(FormFlag f) const { return (flags & f) != 0; }
    bool takesModrm() const { return modrmReg || modrmDigit >= 0; }
    // Its ModRM operand must be memory (LEA, LDS, BOUND).
    bool memoryOnly() const {
        for (int i = 0; i < opCount; ++i)
            if (ops[i] == Opd::M || ops[i] == Opd::M16 || ops[i] == Opd::M32 ||
                ops[i] == Opd::M64 || ops[i] == Opd::M80 ||
                ops[i] == Opd::M16COLON16 || ops[i] == Opd::M16AND16)
                return true;
        return false;
    }
};

// Every form, in the order of instructions.def.
const std::vector<Form>& instructionSet();

// The forms an opcode may stand for, for a decoder: indexed by the first opcode byte
// (map 0) or the byte after 0Fh (map 1), and for a group opcode (one whose forms carry
// a /digit) by ModRM's reg field as well. Candidates keep the table's order; a form
// with the register in the opcode is left out where the same byte has a form of its
// own (90h is NOP before it is XCHG AX,AX).
class DecodeIndex {
public:
    DecodeIndex();
    bool isGroup(int map, uint8_t op) const { return group_[map][op]; }
    const std::vector<const Form*>& candidates(int map, uint8_t op, int reg) const {
        return slots_[map][op][group_[map][op] ? reg : 8];
    }

private:
    bool group_[2][256] = {};
    std::vector<const Form*> slots_[2][256][9];
};

const DecodeIndex& decodeIndex();

} // namespace quill::x86
