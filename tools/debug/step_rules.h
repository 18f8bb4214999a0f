#pragma once
// What one step of T or P does with the instruction at CS:IP, shared by the command-line
// debugger and the debug adapter; each then reports the stop in its own way.

#include "disassembler.h"
#include "machine.h"

#include <optional>

namespace quill::debug {

// Whether the step runs on to the next instruction instead of into this one: with
// `over` (P) a CALL, LOOP, REP or INT, and always an interrupt the machine serves
// itself, which has no code to step through.
bool stepRunsOver(quill::dosrun::Machine& machine, const disasm::Instruction& in, bool over);

// A REP string instruction with more than one element left runs one element, and IP
// stays on it unless that element ended the repeat. Nothing for any other instruction;
// otherwise the step's stop (one that ends the program's run, a fault or a signal, leaves
// CX and IP as the element left them).
std::optional<quill::dosrun::Stop> stepRepElement(quill::dosrun::Machine& machine,
                                                  const disasm::Instruction& in);

} // namespace quill::debug
