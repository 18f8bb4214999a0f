// Where the assembler puts a WAIT (9Bh) before a coprocessor instruction, and which
// coprocessor instructions each directive allows, against the bytes the MASM-compatible
// reference writes for the same lines (recorded in expected/coprocessor_waits.txt).

#include "code_bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

TEST(CoprocessorWaits, EveryLineAssemblesAsTheReferenceWritesIt) {
    std::ifstream in(std::string(QUILL_SOURCE_DIR) + "/tests/asm/expected/coprocessor_waits.txt");
    ASSERT_TRUE(in);
    std::ostringstream report;
    int cases = 0;
    for (std::string row; std::getline(in, row);) {
        if (row.empty() || row[0] == '#') continue;
        size_t bar1 = row.find('|'), bar2 = row.find('|', bar1 + 1);
        ASSERT_NE(bar2, std::string::npos) << row;
        std::string directives = trim(row.substr(0, bar1));
        for (size_t at; (at = directives.find("\\n")) != std::string::npos;)
            directives.replace(at, 2, "\n");
        const std::string line = trim(row.substr(bar1 + 1, bar2 - bar1 - 1));
        const std::string want = trim(row.substr(bar2 + 1));
        std::string got = asmtest::resolvedCodeBytes(line, directives);
        if (got.starts_with("error")) got = "error";
        if (got != want)
            report << directives << " | " << line << ": " << got << " not " << want << "\n";
        ++cases;
    }
    EXPECT_GT(cases, 200);
    EXPECT_EQ(report.str(), "");
}

// Register forms: ST(0) written out is the register of the form that names ST(i).
const asmtest::BytesCase kForms[] = {
    {"st0 written out", ".386\nfadd st(0),st", "DC C0"},
    {"stack top", ".386\nfadd st,st(0)", "D8 C0"},
    {"to a register", ".386\nfsub st(3),st", "DC EB"},
    {"popping", ".386\nfdivrp st(1),st", "DE F1"},
    {"no operands", ".386\nfsubr", "DE E1"},
    {"real data", "x dq 3.5\ny dd 1.5e3\nz dt 1.0",
     "00 00 00 00 00 00 0C 40 00 80 BB 44 00 00 00 00 00 00 00 80 FF 3F"},
};

TEST(CoprocessorWaits, RegisterFormsAndRealData) {
    for (const auto& c : kForms) EXPECT_EQ(asmtest::resolvedCodeBytes(c.body), c.bytes) << c.name;
}

const asmtest::ErrorCase kErrors[] = {
    {"unsized memory", "fld [bx]", "Argument needs type override: FLD", 1},
    {"387 on an 8087", "fsin", "Instruction needs .387 or higher: FSIN", 1},
    {"register number", ".387\nfld st(8)", "Coprocessor register number must be 0 to 7", 2},
    {"after .NO87", ".no87\nfld st", "Coprocessor instructions are off after .NO87: FLD", 2},
};

TEST(CoprocessorWaits, Errors) {
    for (const auto& c : kErrors) {
        quill::asm86::AsmResult r = asmtest::assembleInCode(c.body);
        ASSERT_TRUE(r.errors) << c.name;
        EXPECT_EQ(asmtest::firstMessage(r), c.message) << c.name;
    }
}

} // namespace
