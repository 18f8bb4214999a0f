// The disassembler against ndisasm over every encoding of the instruction set: both
// texts, brought to one spelling, must agree, as must the instruction lengths.

#include "disassembler.h"
#include "support/ndisasm.h"
#include "table_encodings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using debug_test::Bytes;
using quill::test::canonical;
using quill::test::kSlot;
using quill::test::ndisasm;
using quill::test::Theirs;

TEST(DisassemblerTable, AgreesWithNdisasmOverEveryOpcodeAndOperandForm) {
    if (std::system("ndisasm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "ndisasm is missing";
    const char* scratch = std::getenv("QUILL_TEST_SCRATCH");
    fs::path dir = fs::path(scratch ? scratch : fs::temp_directory_path().c_str()) / "disasm";
    fs::create_directories(dir);
    const std::vector<Bytes> cases = debug_test::tableEncodings();
    ASSERT_GT(cases.size(), 20000u);
    int mismatches = 0;
    std::set<int> reported;
    std::ostringstream report;
    const size_t batch = 0x10000 / kSlot; // jump targets stay inside one segment
    for (size_t first = 0; first < cases.size(); first += batch) {
        size_t count = std::min(batch, cases.size() - first);
        std::vector<Theirs> theirs = ndisasm(cases, first, count, dir);
        ASSERT_EQ(theirs.size(), count);
        for (size_t i = 0; i < count; ++i) {
            const Bytes& b = cases[first + i];
            // ndisasm joins WAIT with the instruction after it.
            if (b[0] == 0x9B) continue;
            Bytes padded = b;
            padded.resize(kSlot, 0x90);
            auto ours = quill::disasm::decode(padded.data(), padded.size(), uint16_t(i * kSlot));
            std::string a = canonical(ours.text(), false);
            std::string t = canonical(theirs[i].text, true);
            if (a != t || ours.length != theirs[i].length) {
                // One line per opcode is enough to see a fault.
                int key = b[0] == 0x0F || b[0] == 0x66 ? (b[0] << 8) | b[1] : b[0];
                if (++mismatches && reported.insert(key).second) {
                    for (uint8_t x : b) {
                        char h[4];
                        std::snprintf(h, sizeof h, "%02X", x);
                        report << h;
                    }
                    report << ": ours \"" << ours.text() << "\" (" << ours.length << ") ndisasm \""
                           << theirs[i].text << "\" (" << theirs[i].length << ")\n";
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << report.str();
}

// Every coprocessor escape with every ModRM byte, register and memory forms: what the
// table defines reads as ndisasm reads it; the rest is ESC, of the same length.
TEST(DisassemblerTable, EveryEscapeAndModrmAgreesWithNdisasm) {
    if (std::system("ndisasm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "ndisasm is missing";
    const char* scratch = std::getenv("QUILL_TEST_SCRATCH");
    fs::path dir = fs::path(scratch ? scratch : fs::temp_directory_path().c_str()) / "escapes";
    fs::create_directories(dir);
    std::vector<Bytes> cases;
    for (int op = 0xD8; op <= 0xDF; ++op)
        for (int m = 0; m < 256; ++m) {
            Bytes b{uint8_t(op), uint8_t(m)};
            debug_test::appendOperandBytes(b, debug_test::displacementBytes(uint8_t(m)), 0);
            cases.push_back(b);
        }
    std::vector<Theirs> theirs = ndisasm(cases, 0, cases.size(), dir);
    ASSERT_EQ(theirs.size(), cases.size());
    std::ostringstream report;
    int escapes = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        Bytes padded = cases[i];
        padded.resize(kSlot, 0x90);
        auto ours = quill::disasm::decode(padded.data(), padded.size(), uint16_t(i * kSlot));
        const bool escape = ours.mnemonic == "ESC";
        escapes += escape;
        const bool same =
            escape || canonical(ours.text(), false) == canonical(theirs[i].text, true);
        if (!same || ours.length != int(cases[i].size()) ||
            (!escape && theirs[i].length != ours.length))
            report << std::hex << int(cases[i][0]) << " " << int(cases[i][1]) << ": ours \""
                   << ours.text() << "\" ndisasm \"" << theirs[i].text << "\"\n";
    }
    EXPECT_EQ(report.str(), "");
    // What Intel leaves undefined: the memory forms D9 /1, DB /1 /4 /6, DD /1 /5 (24
    // ModRM bytes each) and 284 register forms (most of DA, DB and DF, and aliases the
    // 8087 ran, such as DD C8+i).
    EXPECT_EQ(escapes, 6 * 24 + 284);
}

} // namespace
