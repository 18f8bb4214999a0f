// tasm.exe as the relay starts it: output layout, message form, exit codes and
// the object file left (or not left) in the working folder.
#include "asm_test_support.h"

#include <gtest/gtest.h>

using namespace asmtest;

namespace {

// Has to work from any folder, since the tool is started after a change into the test's own
// folder.
const std::string kTasm = std::string(QUILL_BIN_DIR) + "/tasm.exe";

struct ToolRun {
    std::string out;
    // Starts outside the exit codes the tests expect: 0 for success, 1 for errors and 2 for a
    // fatal stop.
    int status = -1;
};

ToolRun tasm(const std::string& dir, const std::string& args) {
    ToolRun r;
    // The folder and the tool are quoted, but the arguments are not, so the shell splits them:
    // "/zz c.asm" arrives as two arguments. Standard error is dropped, so the checks see only what
    // goes to standard output.
    r.out = run("cd '" + dir + "' && '" + kTasm + "' " + args + " 2>/dev/null", &r.status);
    return r;
}

std::string freshDir(const std::string& name) {
    std::string d = scratch() + "/" + name;
    // Deletes the folder first, so an object file from an earlier run cannot satisfy a check that
    // one was written.
    run("rm -rf '" + d + "' && mkdir -p '" + d + "'");
    return d;
}

const char* kGood =
    "code segment\nassume cs:code\nstart: mov ax,4C00h\nint 21h\ncode ends\nend start\n";

TEST(CommandLine, CleanRunPrintsTheSummaryAndLeavesTheObject) {
    std::string d = freshDir("clean");
    writeFile(d + "/hello.asm", kGood);
    ToolRun r = tasm(d, "hello.asm");
    EXPECT_EQ(r.status, 0);
    // Position 0 means that the banner is the very first output, with nothing printed ahead of it.
    EXPECT_EQ(r.out.find("Quill Assembler"), 0u) << r.out;
    EXPECT_NE(r.out.find("Assembling file:   hello.asm\n"), std::string::npos) << r.out;
    // The three lines are sought as one string, so they must follow each other directly and in
    // this order.
    EXPECT_NE(
        r.out.find("Error messages:    None\nWarning messages:  None\nPasses:            1\n"),
        std::string::npos)
        << r.out;
    EXPECT_TRUE(fileExists(d + "/hello.obj"));
    EXPECT_LT(r.out.size(), 4095u);
}

TEST(CommandLine, ErrorsUseTheMarkedFormAndLeaveNoObject) {
    std::string d = freshDir("errors");
    writeFile(d + "/bad.asm", "code segment\nassume cs:code\nmov ax,FOO\nbogus\ncode ends\nend\n");
    // An old object is planted, so the last check proves that a failed run removes it and not
    // merely that it writes none.
    writeFile(d + "/bad.obj", "stale");
    ToolRun r = tasm(d, "bad.asm");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("**Error** bad.asm(3) Undefined symbol: FOO\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("**Error** bad.asm(4) Illegal instruction: bogus\n"), std::string::npos);
    EXPECT_NE(r.out.find("Error messages:    2\n"), std::string::npos);
    EXPECT_FALSE(fileExists(d + "/bad.obj"));
}

TEST(CommandLine, MissingSourceIsFatal) {
    std::string d = freshDir("missing");
    ToolRun r = tasm(d, "nothere.asm");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("**Fatal** Cannot open source file: nothere.asm"), std::string::npos)
        << r.out;
    EXPECT_FALSE(fileExists(d + "/nothere.obj"));
}

struct FatalCase {
    const char* name;
    const char* source;     // nullptr: no source file at all
    const char* line;       // the fatal line as printed
    // Empty rather than null when a row leaves it out, because the test reads its first character.
    const char* setup = ""; // shell commands run in the folder first
};

const FatalCase kFatals[] = {
    {"missing_source", nullptr, "**Error** **Fatal** Cannot open source file: f.asm\n"},
    {"open_conditional", "code segment\nif 1\nnop\n",
     "**Error** **Fatal** f.asm(3) Unexpected end of file: missing ENDIF\n"},
    {"missing_include", "code segment\ninclude gone.inc\ncode ends\nend\n",
     "**Error** **Fatal** f.asm(2) Cannot open include file: gone.inc\n"},
    // Only regular files of a source file's size are included; nothing waits or grows.
    {"include_device", "code segment\n\ninclude /dev/zero\ncode ends\nend\n",
     "**Error** **Fatal** f.asm(3) Cannot include /dev/zero: it is not a regular file\n"},
    {"include_random", "include /dev/urandom\n",
     "**Error** **Fatal** f.asm(1) Cannot include /dev/urandom: it is not a regular file\n"},
    {"include_fifo", "code segment\ninclude pipe.inc\n",
     "**Error** **Fatal** f.asm(2) Cannot include pipe.inc: it is not a regular file\n",
     "mkfifo pipe.inc"},
    {"include_folder", "code segment\ninclude sub\nend\n",
     "**Error** **Fatal** f.asm(2) Cannot include sub: it is a folder\n", "mkdir sub"},
    {"include_huge", "code segment\ninclude big.inc\nend\n",
     "**Error** **Fatal** f.asm(2) Cannot include big.inc: file too large\n",
     "truncate -s 17M big.inc"},
    // a file included again and again: the text one pass reads is bounded as well
    {"include_total",
     "code segment\ninclude big.inc\ninclude big.inc\ninclude big.inc\n"
     "include big.inc\ninclude big.inc\ncode ends\nend\n",
     "**Error** **Fatal** f.asm(6) Cannot include big.inc: more than 64 MB of source text in one "
     "pass\n",
     "head -c 15000000 /dev/zero | tr '\\000' ';' > big.inc"},
    {"source_fifo", nullptr,
     "**Error** **Fatal** Cannot open source file: f.asm (it is not a regular file)\n",
     "mkfifo f.asm"},
};

class Fatals : public ::testing::TestWithParam<FatalCase> {};

// The IDE stops a build only on "**Error**": fatal lines carry it, so a stale
// program is never linked and run after them.
TEST_P(Fatals, StopTheBuildAndLeaveNoObject) {
    const FatalCase& c = GetParam();
    std::string d = freshDir(std::string("fatal_") + c.name);
    if (*c.setup) run("cd '" + d + "' && " + c.setup);
    // In the source_fifo row the setup has already made f.asm a pipe. Its source stays null,
    // because opening a pipe for writing would wait for a reader.
    if (c.source) writeFile(d + "/f.asm", c.source);
    writeFile(d + "/f.obj", "stale");
    ToolRun r = tasm(d, "f.asm");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(d + "/f.obj"));
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(CommandLine, Fatals, ::testing::ValuesIn(kFatals),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CommandLine, ExtensionIsOptionalAndObjectCanBeNamed) {
    std::string d = freshDir("names");
    writeFile(d + "/prog.asm", kGood);
    EXPECT_EQ(tasm(d, "prog").status, 0);
    EXPECT_TRUE(fileExists(d + "/prog.obj"));
    // The name after the comma is the object's; it gets the .obj ending just as the source name
    // gets .asm.
    EXPECT_EQ(tasm(d, "prog.asm, other").status, 0);
    EXPECT_TRUE(fileExists(d + "/other.obj"));
}

TEST(CommandLine, ObjectGoesToTheWorkingFolder) {
    std::string d = freshDir("work");
    run("mkdir -p '" + d + "/src'");
    writeFile(d + "/src/p.asm", kGood);
    EXPECT_EQ(tasm(d, "src/p.asm").status, 0);
    // The object lands beside the caller, not beside the source in src.
    EXPECT_TRUE(fileExists(d + "/p.obj"));
}

TEST(CommandLine, UnknownOptionWarnsAndCaseOptionWorks) {
    std::string d = freshDir("options");
    writeFile(d + "/c.asm", "code segment\nFoo: nop\nfoo: nop\ncode ends\nend\n");
    // Without /ml, Foo and foo are one symbol defined twice, which gives status 1. The unknown
    // option adds only a warning.
    ToolRun plain = tasm(d, "/zz c.asm");
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.out.find("*Warning* Unknown option ignored: /zz"), std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("Warning messages:  1"), std::string::npos);
    // With /ml the two labels differ by case, so the same source assembles without errors.
    ToolRun ml = tasm(d, "/ml c.asm");
    EXPECT_EQ(ml.status, 0) << ml.out;
}

TEST(CommandLine, ListsAtMostAHundredMessages) {
    std::string d = freshDir("many");
    std::string src = "code segment\n";
    // Gives bogus0 to bogus149, 150 different illegal instructions on lines of their own.
    for (int i = 0; i < 150; ++i) src += "bogus" + std::to_string(i) + "\n";
    src += "code ends\nend\n";
    writeFile(d + "/many.asm", src);
    ToolRun r = tasm(d, "many.asm");
    EXPECT_EQ(r.status, 1);
    size_t count = 0;
    // The step past each match keeps find from returning the same marker again. A count of exactly
    // 100 also means that the limit notice does not carry the marker.
    for (size_t at = 0; (at = r.out.find("**Error**", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 100u);
    EXPECT_NE(r.out.find("Message limit reached"), std::string::npos);
    // The summary counts all 150 errors, although only 100 were listed.
    EXPECT_NE(r.out.find("Error messages:    150\n"), std::string::npos);
}

} // namespace
