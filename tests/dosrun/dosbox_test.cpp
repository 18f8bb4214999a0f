// The program suite agrees with DOSBox: the same file, the same input, the same
// standard output.

#include "process.h"

#include <gtest/gtest.h>

namespace {

using namespace dosrun_test;

bool haveDosbox() {
    return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

// Runs `file` in DOSBox headless with input redirected; returns what landed in the
// output file. DOSBox ignores SIGTERM, so a run that hangs is killed.
std::string runInDosbox(const fs::path& dir, const std::string& file, const std::string& input) {
    writeFile(dir / "IN.TXT", input);
    fs::remove(dir / "OUT.TXT");
    fs::path home = scratch() / "dosbox-home";
    fs::create_directories(home);
    std::string cmd =
        "cd '" + dir.string() + "' && HOME='" + home.string() +
        "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s KILL 60 dosbox -c 'mount c " +
        dir.string() + "' -c 'c:' -c '" + file + " < IN.TXT > OUT.TXT' -c 'exit' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return "<dosbox failed>";
    return readFile(dir / "OUT.TXT");
}

TEST(DosboxAgreement, SuiteProgramsPrintTheSame) {
    if (!haveNasm() || !haveDosbox()) GTEST_SKIP() << "nasm or dosbox is not installed";
    struct Case {
        const char* program;
        const char* file;
        const char* input;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"hello", "HELLO.COM", "", {}},
        {"readchar", "READCHAR.COM", "xyz", {}},
        {"readline", "READLINE.COM", "Ada\r\n", {}},
        {"rawread", "RAWREAD.COM", "ab\r\ncd\r\n", {}},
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
    for (const Case& c : cases) {
        fs::path dir = scratch() / "agree" / c.program;
        std::string source = readFile(fs::path(QUILL_SOURCE_DIR) / "tests/dosrun/programs" /
                                      (std::string(c.program) + ".asm"));
        ASSERT_TRUE(assemble(source, dir, c.file)) << c.program;
        std::string expected = runInDosbox(dir, c.file, c.input);
        std::vector<std::string> argv = {dosrunPath()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(c.file);
        Result ours = runProgram(argv, c.input, dir);
        EXPECT_EQ(ours.err, "") << c.program;
        EXPECT_EQ(ours.out, expected) << c.program;
    }
}

} // namespace
