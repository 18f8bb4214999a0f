// Every form of the instruction set the assembler writes, assembled from a sample
// line: the bytes must carry the form's opcode, and ndisasm and our disassembler must
// read them as the same instruction. (NASM prefers other direction bits than MASM for
// register-to-register forms, so decoded instructions are compared, not bytes.)

#include "disassembler.h"
#include "form_lines.h"
#include "instruction_set.h"
#include "line_assembler.h"
#include "support/hex_bytes.h"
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
using Bytes = std::vector<uint8_t>;
using quill::test::hexBytes;
using x86_test::kOffset;

// The bytes carry the form's opcode after any prefixes (and its register, for a form
// with the register in the opcode).
bool carriesOpcode(const x86::Form& f, const Bytes& b) {
    size_t at = f.has(x86::Wait) && !b.empty() && b[0] == 0x9B ? 1 : 0;
    while (at < b.size() && (b[at] == 0x66 || b[at] == 0x67)) ++at;
    if (b.size() < at + size_t(f.opcodeLen)) return false;
    for (int k = 0; k < f.opcodeLen; ++k) {
        uint8_t want = f.opcode[k];
        if (f.plusReg && k == f.opcodeLen - 1)
            want = uint8_t(want + (f.has(x86::Fpu) ? 3 : 2)); // DL, DX, EDX; ST(3)
        if (b[at + size_t(k)] != want) return false;
    }
    return (b[0] == 0x66) == f.opsize32;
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
    // A form passes when one of its samples carries its opcode (a register sample may
    // take a shorter form).
    const std::vector<x86_test::SampleLine> lines = x86_test::sampleLines();
    for (size_t i = 0; i < lines.size();) {
        const x86::Form& f = *lines[i].form;
        bool reached = false;
        std::string tried;
        for (; i < lines.size() && lines[i].form == &f; ++i) {
            auto r = asm86::assembleLine(lines[i].line, 0x2000, kOffset);
            if (!r.ok) {
                report << lines[i].line << ": " << r.error << "\n";
                continue;
            }
            reached |= carriesOpcode(f, r.bytes);
            tried += " " + hexBytes(r.bytes);
            samples.push_back({&f, lines[i].line, r.bytes});
        }
        if (!reached && !tried.empty())
            report << x86_test::sampleLine(f, true) << ": no sample carries the form's opcode ("
                   << tried << " )\n";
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
