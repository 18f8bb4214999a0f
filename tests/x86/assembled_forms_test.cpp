// Every form of the instruction set the assembler writes, assembled from a sample
// line: the bytes must carry the form's opcode, and ndisasm and our disassembler must
// read them as the same instruction. (NASM prefers other direction bits than MASM for
// register-to-register forms, so decoded instructions are compared, not bytes.)

#include "disassembler.h"
#include "instruction_set.h"
#include "line_assembler.h"
#include "support/ndisasm.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quill;
using x86::Opd;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOffset = 0x1000;

// Operands of a sample line, in the debugger's A syntax, with a memory operand or a
// register where the form takes either.
std::string operandText(const x86::Form& f, Opd o, bool memory) {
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
        return f.opCount == 1 && f.has(x86::Fixed16) ? "4" : "12h";
    case Opd::IMM16:
        return f.has(x86::Fixed16) ? "4" : "1234h";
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

bool takesRegisterOrMemory(const x86::Form& f) {
    for (int i = 0; i < f.opCount; ++i)
        if (f.ops[i] == Opd::RM8 || f.ops[i] == Opd::RM16 || f.ops[i] == Opd::RM32) return true;
    return false;
}

std::string sampleLine(const x86::Form& f, bool memory) {
    std::string line = f.mnemonic;
    for (int i = 0; i < f.opCount; ++i) line += (i ? "," : " ") + operandText(f, f.ops[i], memory);
    return line;
}

// The bytes carry the form's opcode after any prefixes (and its register, for a form
// with the register in the opcode).
bool carriesOpcode(const x86::Form& f, const Bytes& b) {
    size_t at = 0;
    while (at < b.size() && (b[at] == 0x66 || b[at] == 0x67)) ++at;
    if (b.size() < at + size_t(f.opcodeLen)) return false;
    for (int k = 0; k < f.opcodeLen; ++k) {
        uint8_t want = f.opcode[k];
        if (f.plusReg && k == f.opcodeLen - 1) want = uint8_t(want + 2); // DL, DX, EDX
        if (b[at + size_t(k)] != want) return false;
    }
    return (b[0] == 0x66) == f.opsize32;
}

std::string hexBytes(const Bytes& b) {
    std::string s;
    char h[4];
    for (uint8_t x : b) {
        std::snprintf(h, sizeof h, "%02X", x);
        s += h;
    }
    return s;
}

struct Sample {
    const x86::Form* form;
    std::string line;
    Bytes bytes;
};

TEST(AssembledForms, EveryFormAssemblesAndDecodesAsNdisasmReadsIt) {
    if (std::system("ndisasm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "ndisasm is missing";
    std::vector<Sample> samples;
    std::ostringstream report;
    for (const x86::Form& f : x86::instructionSet()) {
        if (f.has(x86::Prefix) || f.has(x86::DecodeOnly) || f.has(x86::Undocumented)) continue;
        bool reached = false;
        std::string tried;
        for (bool memory : {true, false}) {
            if (!memory && !takesRegisterOrMemory(f)) break;
            std::string line = sampleLine(f, memory);
            auto r = asm86::assembleLine(line, 0x2000, kOffset);
            if (!r.ok) {
                report << line << ": " << r.error << "\n";
                continue;
            }
            reached |= carriesOpcode(f, r.bytes);
            tried += " " + hexBytes(r.bytes);
            samples.push_back({&f, line, r.bytes});
        }
        if (!reached && !tried.empty())
            report << sampleLine(f, true) << ": no sample carries the form's opcode (" << tried
                   << " )\n";
    }
    ASSERT_GT(samples.size(), 600u);

    std::vector<Bytes> cases;
    for (const Sample& s : samples) cases.push_back(s.bytes);
    const std::filesystem::path dir = test::freshDir("assembled-forms");
    const size_t batch = 0x10000 / test::kSlot;
    for (size_t first = 0; first < cases.size(); first += batch) {
        size_t count = std::min(batch, cases.size() - first);
        std::vector<test::Theirs> theirs = test::ndisasm(cases, first, count, dir);
        ASSERT_EQ(theirs.size(), count);
        for (size_t i = 0; i < count; ++i) {
            const Sample& s = samples[first + i];
            if (s.bytes[0] == 0x9B) continue; // ndisasm joins WAIT with what follows
            Bytes padded = s.bytes;
            padded.resize(test::kSlot, 0x90);
            auto ours = disasm::decode(padded.data(), padded.size(), uint16_t(i * test::kSlot));
            std::string a = test::canonical(ours.text(), false);
            std::string t = test::canonical(theirs[i].text, true);
            if (a != t || ours.length != int(s.bytes.size()) ||
                theirs[i].length != int(s.bytes.size()))
                report << s.line << " -> " << hexBytes(s.bytes) << ": ours \"" << ours.text()
                       << "\" ndisasm \"" << theirs[i].text << "\"\n";
        }
    }
    EXPECT_EQ(report.str(), "");
}

} // namespace
