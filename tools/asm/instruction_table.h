// The instruction forms: for each mnemonic, its operand patterns and encodings in
// the order they are tried, so that the first form that fits is the one emitted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill::asm86 {

enum class Opd : uint8_t {
    None,
    R8,
    R16,
    R32,
    RM8,
    RM16,
    RM32,
    M,
    M16,
    M32,
    MOFFS8,
    MOFFS16,
    MOFFS32,
    AL,
    AX,
    EAX,
    CL,
    DX,
    ES,
    CS,
    SS,
    DS,
    FS,
    GS,
    SREG,
    ONE,
    THREE,
    IMM8,
    IMM16,
    IMM32,
    SIMM8,
};

enum class Cpu : uint8_t { I8086 = 0, I186 = 1, I286 = 2, I386 = 3, I486 = 4 };

struct Form {
    Opd ops[3] = {Opd::None, Opd::None, Opd::None};
    int opCount = 0;
    uint8_t opcode[3] = {0, 0, 0};
    int opcodeLen = 0;
    int modrmDigit = -1;   // /0../7
    bool modrmReg = false; // /r
    bool plusReg = false;  // register number added to the last opcode byte
    bool opsize32 = false; // 66h prefix
    int immSizes[2] = {0, 0};
    int immCount = 0;
    Cpu cpu = Cpu::I8086;
};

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
