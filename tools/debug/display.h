#pragma once
// The debugger's text: the register block, dump lines and unassembly lines, as the
// classic DOS debugger lays them out.

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "disassembler.h"

#include <cstdint>
#include <string>

namespace quill::debug {

std::string hex2(uint32_t v);
std::string hex4(uint32_t v);
std::string flagNames(uint32_t flags);

// One unassembly line: "076B:0000 B80020        MOV     AX,2000".
std::string instructionLine(const quill::dosrun::Memory& memory, uint16_t segment, uint16_t offset,
                            const disasm::Instruction& instruction);
disasm::Instruction decodeAt(const quill::dosrun::Memory& memory, uint16_t segment,
                             uint16_t offset);

// The three lines R and T show; the third carries the effective address and its
// contents for an instruction that reads or writes memory.
std::string registerBlock(quill::dosrun::Cpu& cpu, const quill::dosrun::Memory& memory);

// What RN shows: the control, status and tag words with TOP, the condition codes and
// the exceptions raised, then ST0..ST7, each with its tag, its bits and its value.
std::string coprocessorBlock(const quill::dosrun::Fpu* fpu);

// Dump lines for `length` bytes from segment:offset, 16 to a line.
std::string dumpLines(const quill::dosrun::Memory& memory, uint16_t segment, uint16_t offset,
                      uint32_t length);

} // namespace quill::debug
