#pragma once
// The callers of the code at CS:IP, read from the stack: each word that is the return
// address of a CALL (near or far) or an INT whose instruction sits just before it.

#include "cpu/memory.h"

#include <cstdint>
#include <vector>

namespace quill::dap {

struct Frame {
    enum Kind { Top, Near, Far, Interrupt } kind = Top;
    uint16_t cs = 0, ip = 0;
    // Where the return address lies (SS offset) and the SP once it is popped.
    uint16_t slot = 0, spAfterReturn = 0;
};

// The top frame first; at most `limit` frames.
std::vector<Frame> walkStack(const quill::dosrun::Memory& memory, uint16_t cs, uint16_t ip,
                             uint16_t ss, uint16_t sp, size_t limit = 32);

} // namespace quill::dap
