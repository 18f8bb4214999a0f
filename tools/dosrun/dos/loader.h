#pragma once
// Loads a .com or MZ .exe program into memory behind a program segment prefix.

#include "cpu/memory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quill::dosrun {

struct LoadedProgram {
    uint16_t psp = 0;
    uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
    uint16_t endSegment = 0; // first paragraph after the program's memory block
    uint32_t imageSize = 0;  // bytes of the file placed in memory (header left out)
};

struct LoadRequest {
    std::vector<uint8_t> file;
    bool isExe = false;       // decided by the caller from the MZ signature
    std::string dosPath;      // the program's name as DOS sees it, e.g. C:\HELLO.EXE
    std::string commandTail;  // the arguments, at most 126 characters
    uint16_t environment = 0; // segment where the environment block goes
    uint16_t psp = 0;         // segment of the program segment prefix
    uint16_t memoryTop = 0xA000;
    bool emptyAllowed = false; // a debugger's session without a program
};

// Writes the environment, PSP and image; returns false with `error` set when the
// file is not a loadable program.
bool loadProgram(Memory& mem, const LoadRequest& request, LoadedProgram& out, std::string& error);

// True when the bytes start with an MZ (or ZM) signature.
bool hasMzSignature(const std::vector<uint8_t>& file);

} // namespace quill::dosrun
