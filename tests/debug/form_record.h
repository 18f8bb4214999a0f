#pragma once
// One line of the record of what the disassembler makes of an encoding: its bytes,
// length, text, the memory operand's segment and size, and whether P runs over it.

#include "disassembler.h"
#include "support/hex_bytes.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace debug_test {

inline std::string recordLine(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> padded = bytes;
    padded.resize(16, 0x90);
    auto in = quill::disasm::decode(padded.data(), padded.size(), 0x0100);
    std::string line = quill::test::hexBytes(bytes);
    char b[64];
    std::snprintf(b, sizeof b, " %d ", in.length);
    line += b + in.text();
    if (in.memory.present) {
        static const char* const kSeg[] = {"ES", "CS", "SS", "DS", "FS", "GS"};
        std::snprintf(b, sizeof b, " | %s size %d", kSeg[in.memory.segment % 6], in.memory.size);
        line += b;
    }
    if (in.runsOver) line += " | over";
    return line + "\n";
}

} // namespace debug_test
