#pragma once
// Sample lines for every form of the instruction set the assembler writes, in the
// debugger's A syntax: a memory operand or a register where the form takes either,
// immediates, and jump targets in and out of a short jump's reach from offset 1000h.

#include "instruction_set.h"

#include <cstdint>
#include <string>
#include <vector>

namespace x86_test {

using quill::x86::Opd;

constexpr uint16_t kOffset = 0x1000;

// Operands of a sample line, in the debugger's A syntax, with a memory operand or a
// register where the form takes either.
inline std::string operandText(const quill::x86::Form& f, Opd o, bool memory) {
    static const char* const kMem = "[BX+SI+12h]";
    switch (o) {
    case Opd::R8:
        return "DL";
    case Opd::R16:
        return "DX";
    case Opd::R32:
        return "EDX";
    case Opd::RM8:
        return memory ? std::string("BYTE PTR ") + kMem : "BL";
    case Opd::RM16:
        return memory ? std::string("WORD PTR ") + kMem : "BX";
    case Opd::RM32:
        return memory ? std::string("DWORD PTR ") + kMem : "EBX";
    case Opd::M:
        return kMem;
    case Opd::M16:
        return std::string("WORD PTR ") + kMem;
    case Opd::M32:
    case Opd::M16COLON16:
    case Opd::M16AND16:
        return std::string("DWORD PTR ") + kMem;
    case Opd::M64:
        return std::string("QWORD PTR ") + kMem;
    case Opd::M80:
        return std::string("TBYTE PTR ") + kMem;
    case Opd::ST:
        return "ST";
    case Opd::STI:
        return "ST(3)";
    case Opd::MOFFS8:
        return "BYTE PTR [1234]";
    case Opd::MOFFS16:
        return "WORD PTR [1234]";
    case Opd::MOFFS32:
        return "DWORD PTR [1234]";
    case Opd::AL:
    case Opd::AX:
    case Opd::EAX:
    case Opd::CL:
    case Opd::DX:
    case Opd::ES:
    case Opd::CS:
    case Opd::SS:
    case Opd::DS:
    case Opd::FS:
    case Opd::GS: {
        static const char* const kNames[] = {"AL", "AX", "EAX", "CL", "DX", "ES",
                                             "CS", "SS", "DS",  "FS", "GS"};
        return kNames[int(o) - int(Opd::AL)];
    }
    case Opd::SREG:
        return "ES";
    case Opd::ONE:
        return "1";
    case Opd::THREE:
        return "3";
    case Opd::IMM8:
        return f.opCount == 1 && f.has(quill::x86::Fixed16) ? "4" : "12h";
    case Opd::IMM16:
        return f.has(quill::x86::Fixed16) ? "4" : "1234h";
    case Opd::IMM32:
        return "12345678h";
    case Opd::SIMM8:
        return "-3";
    case Opd::REL8:
        return "1010"; // in reach: the short form
    case Opd::REL16:
        return "3000"; // out of reach: the near form
    case Opd::PTR16COLON16:
        return "1234:5678";
    case Opd::ESC:
    case Opd::RM:
    case Opd::None:
        break;
    }
    return "?";
}

inline bool takesRegisterOrMemory(const quill::x86::Form& f) {
    for (int i = 0; i < f.opCount; ++i)
        if (f.ops[i] == Opd::RM8 || f.ops[i] == Opd::RM16 || f.ops[i] == Opd::RM32) return true;
    return false;
}

inline std::string sampleLine(const quill::x86::Form& f, bool memory) {
    std::string line = f.mnemonic;
    for (int i = 0; i < f.opCount; ++i) line += (i ? "," : " ") + operandText(f, f.ops[i], memory);
    return line;
}

struct SampleLine {
    const quill::x86::Form* form;
    std::string line;
};

// The forms the assembler writes, each with its memory sample and, where it takes a
// register or memory operand, its register sample.
inline std::vector<SampleLine> sampleLines() {
    using namespace quill::x86;
    std::vector<SampleLine> out;
    for (const Form& f : instructionSet()) {
        if (f.has(Prefix) || f.has(DecodeOnly) || f.has(Undocumented)) continue;
        out.push_back({&f, sampleLine(f, true)});
        if (takesRegisterOrMemory(f)) out.push_back({&f, sampleLine(f, false)});
    }
    return out;
}

} // namespace x86_test
