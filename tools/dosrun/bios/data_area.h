#pragma once
// Low memory as the BIOS leaves it at power-on: every interrupt vector points at a
// stub of its own in the BIOS segment, and the data area at 0040:0000h holds the
// equipment, the memory size, the empty keyboard buffer and the tick count. INT 11h
// and INT 12h only report two of its words.

#include "cpu/memory.h"

#include <cstdint>

namespace quill::dosrun {

class Cpu;

// The stubs of the vectors the machine serves hold the host call F1 nn; the others
// only return.
void installBios(Memory& memory, uint16_t biosSegment);
// INT 11h: the equipment word.
void int11(Cpu& cpu);
// INT 12h: the conventional memory in KB.
void int12(Cpu& cpu);

} // namespace quill::dosrun
