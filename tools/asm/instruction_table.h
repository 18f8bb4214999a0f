// The instruction forms the assembler encodes: for each mnemonic, its operand patterns
// and encodings in the order they are tried, so that the first form that fits is the
// one emitted. They come from the shared instruction set (tools/x86), less the forms
// only a disassembler shows and the jumps and prefixes the encoder spells itself.
#pragma once

#include "instruction_set.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill::asm86 {

using Opd = x86::Opd;
using Cpu = x86::Cpu;
using Form = x86::Form;

struct Mnemonic {
    std::string name;
    std::vector<Form> forms;
    bool hasByteForm = false; // some form takes an 8-bit r/m operand
};

// nullptr when the name is no table instruction (jumps, string and prefix
// instructions are handled by the encoder itself).
const Mnemonic* findMnemonic(std::string_view upperName);
// Every table instruction, for indexes built over all of them.
const std::vector<Mnemonic>& allMnemonics();

const char* cpuDirective(Cpu cpu);

} // namespace quill::asm86
