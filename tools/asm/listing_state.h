// What the listing needs from the last pass: its lines with their bytes, and
// with /c where each symbol is used. Part of the assembler's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quill::asm86 {

struct SourceFile;

// One line of the listing as the last pass assembled it.
struct ListedLine {
    const SourceFile* file = nullptr;
    int line = 0;  // in its file; expansion lines carry the line that expanded them
    int depth = 0; // open macro and repeat expansions
    std::string text;
    int segment = -1; // where the line started, -1 outside any segment
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> written;                 // 0: reserved, shown as ??
    std::vector<std::pair<uint32_t, char>> marks; // byte index of a fixed-up field, 'R' or 'E'
    std::vector<uint8_t> markSizes;
    size_t firstMessage = 0, endMessage = 0;
    bool hidden = false;      // inside .XLIST
    int expansionListing = 1; // .SALL 0, .XALL 1, .LALL 2
};

struct ListingState {
    std::vector<ListedLine> lines;            // with the listing option, this pass's lines
    size_t fixupsBefore = 0;                  // fixups of the line's segment before it
    bool off = false;                         // after .XLIST
    int expansionMode = 1;                    // after .SALL 0, .XALL 1, .LALL 2
    std::vector<std::vector<int>> references; // with /c: by symbol id, the lines using it

    void startPass() {
        lines.clear();
        references.clear();
        off = false;
        expansionMode = 1;
    }
};

} // namespace quill::asm86
