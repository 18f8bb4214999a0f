// The program suite agrees with DOSBox: the same file, the same input, the same
// standard output.

#include "process.h"
#include "support/dosbox.h"

#include <gtest/gtest.h>

namespace {

using namespace dosrun_test;

TEST(DosboxAgreement, SuiteProgramsPrintTheSame) {
    if (!haveNasm() || !quill::test::haveDosbox())
        GTEST_SKIP() << "nasm or dosbox is not installed";
    struct Case {
        const char* program;
        const char* file;
        const char* input;
        std::vector<std::string> options;
        std::vector<std::string> arguments = {};
    };
    const Case cases[] = {
        {"hello", "HELLO.COM", "", {}},
        {"readchar", "READCHAR.COM", "xyz", {}},
        {"readline", "READLINE.COM", "Ada\r\n", {}},
        {"rawread", "RAWREAD.COM", "ab\r\ncd\r\n", {}},
        // The registers at the start, AH=30h, and the FCBs from the command tail; the
        // 386 model, as DOSBox's processor pushes SP and keeps FLAGS as an 80386.
        {"startreg", "STARTREG.COM", "", {"--cpu", "386"}, {"foo.txt", "bar.c"}},
        // Drive, country, IOCTL, forced duplicate, read-only handle, strategy, arena.
        {"dossys", "DOSSYS.COM", "", {}},
        {"seek", "SEEK.COM", "", {}},
        // The FCB file services: records in sequence and at random, search, rename.
        {"fcb", "FCB.COM", "", {}},
        {"mzreloc", "MZRELOC.EXE", "", {}},
        {"files", "FILES.COM", "", {}},
        {"arith", "ARITH.COM", "", {}},
        {"startup", "STARTUP.COM", "", {}},
        // File, folder and search services, their results and their errors.
        {"dosfiles", "DOSFILES.COM", "", {}},
        // The video services: cells, strings, scrolling, cursor, read back.
        {"bios", "BIOS.COM", "", {}},
        // The 80186 additions, step by step.
        {"ops186", "OPS186.COM", "", {"--cpu", "186"}},
        // Results and defined flags of the 386 instructions, step by step.
        {"ops386", "OPS386.COM", "", {"--cpu", "386"}},
    };
    // Every program in its own folder, all of them in one DOSBox session.
    const fs::path root = quill::test::freshDir("agree");
    std::vector<quill::test::DosboxRun> runs;
    for (const Case& c : cases) {
        std::string source = readFile(fs::path(QUILL_SOURCE_DIR) / "tests/dosrun/programs" /
                                      (std::string(c.program) + ".asm"));
        ASSERT_TRUE(assemble(source, root / c.program, c.file)) << c.program;
        std::string command = c.file;
        for (const std::string& a : c.arguments) command += " " + a;
        runs.push_back({command, c.input, c.program});
    }
    const std::vector<std::string> expected = quill::test::runInDosbox(root, runs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<std::string> argv = {dosrunPath()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(c.file);
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Result ours = runProgram(argv, c.input, root / c.program);
        EXPECT_EQ(ours.err, "") << c.program;
        EXPECT_FALSE(expected[i].empty()) << c.program << ": DOSBox printed nothing";
        EXPECT_EQ(ours.out, expected[i]) << c.program;
    }
}

// A parent runs a child with AH=4Bh and reads its return code with AH=4Dh: the same
// in both, and what the parent prints is pinned down as well.
TEST(DosboxAgreement, AParentRunsAChildProgram) {
    if (!haveNasm()) GTEST_SKIP() << "nasm is not installed";
    const fs::path root = quill::test::freshDir("exec");
    for (const char* name : {"parent", "child"}) {
        std::string source = readFile(fs::path(QUILL_SOURCE_DIR) / "tests/dosrun/programs" /
                                      (std::string(name) + ".asm"));
        std::string file = std::string(name) == "parent" ? "PARENT.COM" : "CHILD.COM";
        ASSERT_TRUE(assemble(source, root, file)) << name;
    }
    Result ours = runProgram({dosrunPath(), "PARENT.COM"}, "", root);
    EXPECT_EQ(ours.out, "[ one]parent again, child said 7\r\n5");
    EXPECT_EQ(ours.err, "");
    EXPECT_EQ(ours.exitCode, 0);
    if (!quill::test::haveDosbox()) GTEST_SKIP() << "dosbox is not installed";
    const std::vector<std::string> expected =
        quill::test::runInDosbox(root, {{"PARENT.COM", "", ""}});
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(ours.out, expected[0]);
}

} // namespace
