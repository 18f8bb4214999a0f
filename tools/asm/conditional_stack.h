// Conditional assembly: the open IF blocks. Part of the assembler's state.
#pragma once

#include <vector>

namespace quill::asm86 {

struct CondState {
    bool active = false;
    bool taken = false;
    bool parentActive = true;
    bool elseSeen = false;
};

struct ConditionalStack {
    std::vector<CondState> open; // innermost last

    bool active() const { return open.empty() || open.back().active; }
    void startPass() { open.clear(); }
};

} // namespace quill::asm86
