// The shared test kit itself: streams and exit codes of the programs it runs, and the one
// rule for a DOSBox session that hangs.

#include "support/dosbox.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using namespace quill::test;

TEST(RunProcess, KeepsTheStreamsApartAndReportsHowTheProgramEnded) {
    struct Case {
        const char* script;
        const char* input;
        const char* out;
        const char* err;
        int exitCode;
    };
    const Case cases[] = {
        {"echo out; echo err >&2; exit 3", "", "out\n", "err\n", 3},
        {"cat", "given\ninput", "given\ninput", "", 0},
        {"kill -9 $$", "", "", "", 1000 + 9},
        {"pwd", "", "", "", 0}, // the folder is checked below
    };
    const std::filesystem::path dir = freshDir("support-process");
    for (const Case& c : cases) {
        const ProcessResult result = runProcess({"/bin/sh", "-c", c.script}, c.input, dir);
        if (std::string(c.script) == "pwd") {
            EXPECT_EQ(std::filesystem::path(result.out.substr(0, result.out.size() - 1)),
                      std::filesystem::canonical(dir));
            continue;
        }
        EXPECT_EQ(result.out, c.out) << c.script;
        EXPECT_EQ(result.err, c.err) << c.script;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script;
    }
}

TEST(RunShell, RunsInTheFolderAndJoinsErrorsOnlyWhenAsked) {
    const std::filesystem::path dir = freshDir("support-shell");
    writeFile(dir / "here.txt", "x");
    EXPECT_EQ(runShell("ls; echo e >&2", dir).output, "here.txt\n");
    EXPECT_EQ(runShell("ls; echo e >&2", dir, true).output, "here.txt\ne\n");
    EXPECT_EQ(runShell("exit 7").exitCode, 7);
}

// A program that never ends: DOSBox ignores SIGTERM, so only the kill ends the session. A
// session that ends, side by side with it, shows that the runner works at all (so the empty
// outputs come from the kill) without adding its start-up to the test's time.
TEST(RunInDosbox, ASessionThatHangsIsKilledAtItsTimeLimit) {
    if (!haveDosbox() || !onPath("nasm")) GTEST_SKIP() << "dosbox or nasm is not installed";
    const std::filesystem::path dir = freshDir("support-dosbox");
    writeFile(dir / "hang.asm", "org 100h\nagain: jmp again\n");
    writeFile(dir / "hello.asm", "org 100h\nmov dx, msg\nmov ah, 9\nint 21h\nret\n"
                                 "msg db 'hi', 13, 10, '$'\n");
    for (const char* folder : {"ends", "hangs"}) {
        std::filesystem::create_directories(dir / folder);
        ASSERT_EQ(runShell(std::string("nasm -f bin -o ") + folder + "/HANG.COM hang.asm && " +
                               "nasm -f bin -o " + folder + "/HELLO.COM hello.asm",
                           dir, true)
                      .exitCode,
                  0);
    }
    std::future<std::vector<std::string>> ended = std::async(std::launch::async, [&] {
        return runInDosbox(dir / "ends", {{"HELLO.COM", "", ""}});
    });
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<std::string> outputs =
        runInDosbox(dir / "hangs", {{"HANG.COM", "", ""}, {"HELLO.COM", "", ""}}, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_EQ(outputs, (std::vector<std::string>{"", ""})); // the run after it never came
    EXPECT_EQ(ended.get(), (std::vector<std::string>{"hi\r\n"}));
}

} // namespace
