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

// The processor whose instructions a line may use: the 8086, the 80186, or the 80386 with
// the few 486 additions the runner's 386 also runs (BSWAP, CMPXCHG, XADD).
enum class LineCpu { I8086, I186, I386 };

// Assembles `line` as if it stood at `segment`:`offset`.
LineResult assembleLine(const std::string& line, uint16_t segment, uint16_t offset,
                        LineCpu cpu = LineCpu::I386);

} // namespace quill::asm86
