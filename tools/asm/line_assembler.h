// One instruction at a time, as a debugger's assemble command takes it: numbers are
// hex without suffix, a number where a jump or call target goes is an offset in the
// same segment (or seg:off for a far one), and [n] is a memory operand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quill::asm86 {

struct LineResult {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::string error; // the assembler's message when !ok
};

// Assembles `line` as if it stood at `segment`:`offset`; `cpu386` allows the 80386
// instructions (and near conditional jumps).
LineResult assembleLine(const std::string& line, uint16_t segment, uint16_t offset,
                        bool cpu386 = true);

} // namespace quill::asm86
