// Writes the linked image as a DOS program: an MZ executable with its header
// and relocation table, or a flat .com image that starts at offset 100h.
#pragma once

#include "messages.h"
#include "program_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quill::link {

// The MZ header's fields, in file order.
struct MzHeader {
    uint16_t lastPageBytes = 0;
    uint16_t pages = 0;
    uint16_t relocationCount = 0;
    uint16_t headerParagraphs = 0;
    uint16_t minExtraParagraphs = 0;
    uint16_t maxExtraParagraphs = 0xFFFF;
    uint16_t ss = 0;
    uint16_t sp = 0;
    uint16_t checksum = 0;
    uint16_t ip = 0;
    uint16_t cs = 0;
    uint16_t relocationTableOffset = 0x1C;
    uint16_t overlay = 0;
};

// The header counts relocations in one word.
constexpr size_t kMaxMzRelocations = 0xFFFF;

MzHeader mzHeaderFor(const ProgramImage& image);
std::vector<uint8_t> writeMzProgram(const ProgramImage& image);

// Errors (relocations, entry point not at 100h, data below it, too large)
// are reported and give an empty result.
std::vector<uint8_t> writeComProgram(const ProgramImage& image, Messages& messages);

} // namespace quill::link
