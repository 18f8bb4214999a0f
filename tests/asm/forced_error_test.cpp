// The conditional error directives: which lines stop the assembly, and the
// message naming the directive and the reason. The lines that fail are those a
// MASM-compatible assembler reported for the same source.
#include "asm_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace asmtest;

TEST(ForcedErrors, FailWhereTheirTestHolds) {
    const std::string src = "code segment\n"
                            "x = 0\n"
                            ".erre x\n"
                            ".errnz x\n"
                            ".errnz x+1\n"
                            ".errdef x\n"
                            ".errndef x\n"
                            ".errndef y\n"
                            ".errb <>\n"
                            ".errnb <>\n"
                            ".erridn <a>,<a>\n"
                            ".erridni <a>,<A>\n"
                            ".errdif <a>,<a>\n"
                            ".errdifi <a>,<b>\n"
                            ".err1\n"
                            "code ends\n"
                            "end\n";
    quill::asm86::AsmResult r = quill::asm86::assembleText("t.asm", src);
    std::vector<std::string> got;
    for (const auto& m : r.messages) got.push_back(std::to_string(m.line) + " " + m.text);
    const std::vector<std::string> want = {
        "3 Forced error (.ERRE): the value is zero",
        "5 Forced error (.ERRNZ): the value is not zero",
        "6 Forced error (.ERRDEF): the symbol is defined",
        "8 Forced error (.ERRNDEF): the symbol is not defined",
        "9 Forced error (.ERRB): the argument is blank",
        "11 Forced error (.ERRIDN): the arguments are the same",
        "12 Forced error (.ERRIDNI): the arguments are the same",
        "14 Forced error (.ERRDIFI): the arguments differ",
    };
    EXPECT_EQ(got, want);
}

TEST(ForcedErrors, WithoutAnOperandSayWhatIsMissing) {
    quill::asm86::AsmResult r = assembleInCode(".errnz");
    EXPECT_EQ(firstMessage(r), ".ERRNZ needs an operand");
}

} // namespace
