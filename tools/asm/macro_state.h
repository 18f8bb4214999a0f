// Macros and repeat blocks: the block being collected and the bounds on open
// expansions. Part of the assembler's state.
#pragma once

#include "symbol_table.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quill::asm86 {

enum class BlockKind { Macro, Rept, Irp, Irpc, While };

struct Collecting {
    BlockKind kind = BlockKind::Macro;
    int depth = 0;
    std::string name; // macro name or repeat parameter
    std::shared_ptr<MacroDef> macro;
    std::vector<std::string> lines;
    std::vector<std::string> values; // IRP/IRPC values
    int64_t count = 0;               // REPT
};

struct MacroState {
    std::unique_ptr<Collecting> collecting; // lines of a MACRO or repeat body being read
    int depth = 0;                          // open macro expansions
    size_t expansionBytes = 0;              // text held by the open expansion frames
    long expandedLines = 0;                 // expansion lines of this pass
    int defined = 0;      // macros defined so far: lines need no macro lookup before the first
    int localCounter = 0; // LOCAL names made so far (??0000, ??0001, ...)

    void startPass() {
        collecting.reset();
        depth = 0;
        expansionBytes = 0;
        expandedLines = 0;
        localCounter = 0;
    }
};

} // namespace quill::asm86
