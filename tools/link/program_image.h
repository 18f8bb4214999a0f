// The linked program in memory, before it is written in a file format.
#pragma once

#include <cstdint>
#include <vector>

namespace quill::link {

// A word in the image that the loader adds the load segment to.
struct Relocation {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

struct ProgramImage {
    std::vector<uint8_t> bytes; // linear addresses 0 .. memoryEnd
    uint32_t dataStart = 0;     // first initialised byte (dataEnd when there is none)
    uint32_t dataEnd = 0;       // one past the last initialised byte
    uint32_t memoryEnd = 0;     // end of the last segment
    std::vector<Relocation> relocations;
    bool hasStart = false;
    uint16_t cs = 0;
    uint16_t ip = 0;
    bool hasStack = false;
    uint16_t ss = 0;
    uint16_t sp = 0;
};

} // namespace quill::link
