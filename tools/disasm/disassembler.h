#pragma once
// A 16-bit x86 disassembler for the debugger: the 8086/8088 and 80186 instruction
// sets and the real-mode 80386 instructions, written as the DOS debugger writes
// them: upper case, hex numbers without suffix, `MOV AX,[BX+SI+02]`, `JMP 0110`.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quill::disasm {

// Register numbers as the processor encodes them: AX CX DX BX SP BP SI DI, and the
// segment registers ES CS SS DS FS GS.
enum SegmentNumber { kES, kCS, kSS, kDS, kFS, kGS };

// The memory operand an instruction reads or writes, so that a caller holding the
// registers can show its address and contents.
struct MemoryRef {
    bool present = false;
    int segment = kDS;   // after any override
    bool addr32 = false; // base and index name 32-bit registers
    int base = -1;       // register number, -1 when none
    int index = -1;      // register number, -1 when none
    int scale = 1;       // 32-bit addressing only
    uint32_t displacement = 0;
    int size = 0; // bytes read or written; 0 when the address is only computed
};

struct Instruction {
    int length = 1;
    std::string mnemonic; // "MOV", "REP MOVSB", "DB"
    std::string operands; // "AX,[BX+SI+02]"
    MemoryRef memory;
    // P runs these to their end instead of stepping into them.
    bool runsOver = false;

    // The mnemonic padded to eight columns, then the operands: "MOV     AX,2000".
    std::string text() const;
};

// Decodes the instruction at `code` (up to `available` bytes), which sits at offset
// `ip` of its segment; relative targets are shown as offsets in that segment.
// Bytes that are no instruction decode as `DB xx`, one byte long.
Instruction decode(const uint8_t* code, size_t available, uint16_t ip);

} // namespace quill::disasm
