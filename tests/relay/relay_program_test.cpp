// The relay program end to end: stand-in tools beside a link to the built relay, and a
// real receiving endpoint.

#include "relay/relay_endpoint.h"
#include "relay/relay_output.h"
#include "relay/relay_run_check.h"
#include "relay_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The relay has to cope with nobody listening, so this leaves the receiving endpoint out; the test
// must then find another sign that the tool ran, as no block can arrive.
RelayHarness::Options WithoutEndpoint() {
    RelayHarness::Options options;
    options.withEndpoint = false;
    return options;
}

// argv0 matters because the relay takes its tool folder from the text of its own name: "toolrelay"
// without a slash gives no folder at all.
RelayHarness::Options CalledAs(const std::string& argv0, const std::string& shellPrefix = "") {
    RelayHarness::Options options;
    options.argv0 = argv0;
    options.shellPrefix = shellPrefix;
    return options;
}

// The prefix is shell text that takes effect before the relay starts, so it can export variables
// or lower limits that the relay inherits.
RelayHarness::Options AfterShell(const std::string& shellPrefix) {
    RelayHarness::Options options;
    options.shellPrefix = shellPrefix;
    return options;
}

// Reads up to the first zero byte, so the block must hold one; bytes after it go unseen, which is
// why ZerosFrom exists as a separate check.
std::string BlockText(const ReceivedBlock& block) {
    return std::string(reinterpret_cast<const char*>(block.data.data()));
}

// A start at or past the end of the block leaves nothing to check and gives true.
bool ZerosFrom(const ReceivedBlock& block, std::size_t from) {
    for (std::size_t i = from; i < block.data.size(); ++i)
        if (block.data[i] != 0) return false;
    return true;
}

// GoogleTest builds a new fixture object for each TEST_F, so no harness is shared between tests.
// Inside one test the tools and files stay in place from one Run to the next, and several tests
// below rely on that.
class RelayProgram : public ::testing::Test {
protected:
    RelayHarness harness;
};

} // namespace

TEST_F(RelayProgram, AssembleRunsTheToolBesideTheRelayInTheWorkingFolder) {
    harness.WriteTool("tasm.exe", "echo \"tasm [$*] in $(pwd)\"");
    const RelayRun run = harness.Run({"hello.asm"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.blocks.size(), 1u);
    // The block has its full size however short the text is; the tool's single line fills only its
    // start.
    EXPECT_EQ(run.blocks[0].data.size(), 4096u);
    EXPECT_EQ(run.blocks[0].wParam, 1000u);
    EXPECT_EQ(run.blocks[0].dwData, 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "tasm [hello.asm] in " + harness.workFolder() + "\n");
    EXPECT_TRUE(run.out.empty()); // the tool's output went to the IDE only
}

TEST_F(RelayProgram, LinkPassesTheOptionAndTheArgument) {
    // The format is repeated for each argument and ends it with a bar, so the output shows where
    // one argument stops and the next begins.
    harness.WriteTool("tlink.exe", "printf '%s|' \"$@\"");
    const RelayRun run = harness.Run({"hello.obj", "ignored"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "/x|hello.obj|");
}

// Where one endless line of `total` bytes of tool output is cut, leaving room for the
// closing line.
std::size_t CutAt(std::size_t total) {
    // The line is measured with the whole total, the largest number of bytes that could be
    // dropped, so the room kept is wide enough for whatever count is printed in the end.
    return quill::relay::kMaxTextSize - 1 -
           quill::relay::OutputCollector::CutOffLine(total, true).size();
}

// "0000|0001|...": every position of the text can be told apart.
std::string NumberedText(int count) {
    // Each field takes five bytes for numbers up to 9999, so 1000 fields make exactly the 5000
    // bytes that the shell loop in the size test prints.
    std::string text;
    for (int i = 0; i < count; ++i) {
        char field[16];
        std::snprintf(field, sizeof field, "%04d|", i);
        text += field;
    }
    return text;
}

// A silent tool still yields one block, with empty text. The second case writes in pieces with
// pauses and no line ends, so a relay that stopped after its first read would return only "ab".
TEST_F(RelayProgram, CapturedOutputSizes) {
    struct Case {
        const char* script;
        std::string expected;
    };
    const Case cases[] = {
        {"true", ""},
        {"printf ab; sleep 0.01; printf cde; sleep 0.01; printf f; printf 'ghij'", "abcdefghij"},
        // 5000 bytes on one line: as many as leave room for the line that says how many
        // were dropped, in their order.
        {"i=0; while [ $i -lt 1000 ]; do printf '%04d|' $i; i=$((i+1)); done",
         NumberedText(1000).substr(0, CutAt(5000)) + "\n" +
             quill::relay::OutputCollector::CutOffLine(5000 - CutAt(5000), false)},
    };
    for (const Case& c : cases) {
        harness.WriteTool("tasm.exe", c.script);
        const RelayRun run = harness.Run({"x.asm"});
        EXPECT_EQ(run.exitCode, 0) << c.script;
        ASSERT_EQ(run.blocks.size(), 1u) << c.script;
        EXPECT_EQ(BlockText(run.blocks[0]), c.expected) << c.script;
        // Comparing the text alone would miss stray bytes behind its ending zero, so the rest of
        // the block is checked too.
        EXPECT_TRUE(ZerosFrom(run.blocks[0], c.expected.size())) << c.script;
    }
}

TEST_F(RelayProgram, AToolThatWritesAMegabyteIsNotLeftBlocked) {
    // A megabyte is far more than a pipe holds, so the tool can finish only if the relay goes on
    // reading after its block is full. The zero bytes are turned into letters because a zero would
    // end the text early.
    harness.WriteTool("tasm.exe", "head -c 1048576 /dev/zero | tr '\\0' 'm'; echo end > finished");
    const RelayRun run = harness.Run({"big.asm"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]),
              std::string(CutAt(1048576), 'm') + "\n" +
                  quill::relay::OutputCollector::CutOffLine(1048576 - CutAt(1048576), false));
    // The marker is written after the big output, so its presence proves that the tool was neither
    // blocked nor stopped halfway.
    EXPECT_EQ(harness.ReadFile(harness.workFolder() + "/finished"), "end\n");
}

TEST_F(RelayProgram, AToolThatReadsItsInputSeesItsEndAtOnce) {
    // `read` gives status 1 and an empty line at the end of input, and `cat` then returns without
    // copying anything. If the tool's input were held open, either of them would wait and the run
    // would hang.
    harness.WriteTool("tasm.exe", "read line; echo \"read:$? [$line]\"; cat; echo done");
    const RelayRun run = harness.Run({"in.asm"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "read:1 []\ndone\n");
}

TEST_F(RelayProgram, ToolStandardErrorStaysOnTheRelaysOwn) {
    harness.WriteTool("tasm.exe", "echo visible; echo problem >&2");
    const RelayRun run = harness.Run({"e.asm"});
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "visible\n");
    // Only standard output is captured; the error text must neither enter the block nor get lost.
    EXPECT_EQ(run.err, "problem\n");
}

TEST_F(RelayProgram, AToolThatCannotStartEndsWithOneAndSendsNothing) {
    RelayRun run = harness.Run({"hello.asm"}); // no tasm.exe at all
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.blocks.empty());
    EXPECT_TRUE(run.err.empty());

    // The second way to fail: the file is there, but without execute permission. It must end just
    // like a missing tool.
    harness.WriteTool("tlink.exe", "echo never");
    chmod((harness.toolFolder() + "/tlink.exe").c_str(), 0644);
    run = harness.Run({"hello.obj"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.blocks.empty());
}

TEST_F(RelayProgram, WithoutAnEndpointTheRelayStillEndsNormally) {
    // With no endpoint there is no block to look at, so a file in the working folder shows that
    // the tool did run.
    harness.WriteTool("tasm.exe", "echo ok > ran");
    const RelayRun run = harness.Run({"hello.asm"}, WithoutEndpoint());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(harness.ReadFile(harness.workFolder() + "/ran"), "ok\n");
}

// Two windows of one user side by side: the output goes to the one that started the relay
// and named its endpoint; a relay whose window has gone still reaches a live one.
TEST_F(RelayProgram, OutputGoesToTheWindowThatStartedTheRelay) {
    harness.WriteTool("tasm.exe", "echo assembled");
    RelayHarness::Options two;
    two.twoWindows = true;
    const RelayRun run = harness.Run({"hello.asm"}, two);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "assembled\n");
    EXPECT_TRUE(run.otherBlocks.empty());

    const auto folder = quill::relay::EndpointFolder(true);
    ASSERT_TRUE(folder.has_value());
    RelayHarness::Options gone;
    gone.namedEndpoint = quill::relay::EndpointPath(*folder, 999998);
    const RelayRun fallback = harness.Run({"hello.asm"}, gone);
    ASSERT_EQ(fallback.blocks.size(), 1u);
    EXPECT_EQ(BlockText(fallback.blocks[0]), "assembled\n");
}

TEST_F(RelayProgram, WithoutAnArgumentItRefuses) {
    harness.WriteTool("tlink.exe", "echo ok > ran");
    const RelayRun run = harness.Run({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.blocks.empty());
    EXPECT_EQ(run.err, "警告: 请不要单独运行本程序,本程序是Quill的一部分。\n");
    // The exit code alone would not show that the refusal comes before any tool is started; the
    // missing marker does.
    EXPECT_TRUE(harness.ReadFile(harness.workFolder() + "/ran").empty());
}

TEST_F(RelayProgram, FileNamesWithABlank) {
    harness.WriteTool("tasm.exe", "printf 'tasm|'; printf '%s|' \"$@\"");
    harness.WriteTool("tlink.exe", "printf 'tlink|'; printf '%s|' \"$@\"");
    // Split by the starter: only the first part counts, which names no source.
    RelayRun run = harness.Run({"my", "prog.asm"});
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "tlink|/x|my|");
    // One argument: the command line is split at its blanks for the tool.
    run = harness.Run({"my prog.asm"});
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "tasm|my|prog.asm|");
}

TEST_F(RelayProgram, TheArgumentNeverMeetsAShell) {
    harness.WriteTool("tasm.exe", "printf '%s|' \"$@\"");
    harness.WriteTool("tlink.exe", "printf '%s|' \"$@\"");
    // Gives the "*.asm" case a file to match: a shell would replace the pattern with "x.asm",
    // while the tool must receive the pattern itself.
    std::ofstream(harness.workFolder() + "/x.asm") << "";
    struct Case {
        const char* argument;
        std::string passed;
    };
    // The expected texts are cut at blanks and nowhere else. In the last case the bar after "out"
    // belongs to the argument, so the linker gets four words: "/x", "a.obj>out|tee", "pipe&&touch"
    // and "and".
    const Case cases[] = {
        {"$(touch sub).asm", "$(touch|sub).asm|"},
        {"a.asm;touch semi", "a.asm;touch|semi|"},
        {"`touch tick`.asm", "`touch|tick`.asm|"},
        {"*.asm", "*.asm|"},
        {"$HOME.asm", "$HOME.asm|"},
        {"'q r'.asm", "'q|r'.asm|"},
        {"a.obj>out|tee pipe&&touch and", "/x|a.obj>out|tee|pipe&&touch|and|"},
    };
    for (const Case& c : cases) {
        const RelayRun run = harness.Run({c.argument});
        ASSERT_EQ(run.blocks.size(), 1u) << c.argument;
        EXPECT_EQ(BlockText(run.blocks[0]), c.passed) << c.argument;
    }
    // Each name is a file that one of the cases above would have created, had a shell carried out
    // its command or redirection.
    for (const char* name : {"sub", "semi", "tick", "out", "pipe", "and"})
        EXPECT_NE(access((harness.workFolder() + "/" + name).c_str(), F_OK), 0) << name;

    // Run mode is checked separately, as it starts the user's program from the working folder.
    // Quotes are ordinary characters there as well, so "a b" arrives as two words with one quote
    // each.
    harness.WriteScript(harness.workFolder() + "/show.exe", "printf '[%s]' \"$@\"");
    const RelayRun run = harness.Run({"show.exe $HOME \"a b\" * ;x"});
    EXPECT_EQ(run.out, "[$HOME][\"a][b\"][*][;x]请按任意键继续. . .\n");
}

TEST_F(RelayProgram, ProcessesTheToolLeavesBehindDoNotHoldTheRelay) {
    // Once the tool has ended the relay keeps what is there and goes; a leftover that
    // still writes may add some of its text, never more than the block holds.
    struct Case {
        const char* name;
        const char* leftover;
        std::string writes; // what the leftover writes, over and over
    };
    const Case cases[] = {
        {"quiet", "sleep 60", ""},
        {"chatty", "while :; do echo more; done", "more\n"},
    };
    for (const Case& c : cases) {
        // The background process inherits the tool's standard output, so the pipe does not reach
        // its end when the tool exits. A relay that waited for that end would wait as long as the
        // leftover lives.
        harness.WriteTool("tasm.exe",
                          std::string("echo first; (") + c.leftover + ") & echo $! > leftover.pid");
        const RelayRun run = harness.Run({"l.asm"});
        const std::string pid = harness.ReadFile(harness.workFolder() + "/leftover.pid");
        // Killed before the checks, so that a failing ASSERT cannot leave the process running. An
        // empty text is skipped because std::stoi throws on it.
        if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
        EXPECT_EQ(run.exitCode, 0) << c.name;
        ASSERT_EQ(run.blocks.size(), 1u) << c.name;
        const std::string text = BlockText(run.blocks[0]);
        ASSERT_TRUE(text.starts_with("first\n")) << c.name;
        // "first\n" is six bytes long; what follows can only come from the leftover or from the
        // closing line.
        std::string rest = text.substr(6);
        // When more came than the block holds, it ends with the line saying so.
        const std::size_t closing = rest.find("*** ");
        if (closing != std::string::npos) {
            EXPECT_EQ(rest.substr(closing).back(), '\n') << c.name;
            rest.resize(closing);
        }
        if (c.writes.empty()) {
            EXPECT_EQ(rest, "") << c.name;
        }
        // The leftover's text may stop anywhere, so it is compared byte by byte with the repeated
        // pattern: for "more\n", position 7 must hold character 7 % 5 = 2, the "r".
        for (std::size_t i = 0; i < rest.size() && !c.writes.empty(); ++i)
            ASSERT_EQ(rest[i], c.writes[i % c.writes.size()]) << c.name << " at " << i;
    }
}

TEST_F(RelayProgram, ABareRelayNameFindsTheToolInTheWorkingFolderFirst) {
    harness.WriteScript(harness.workFolder() + "/tasm.exe", "echo from-work");
    // This copy lies beside the relay and must lose: the bare name gives no folder, so the command
    // is plain "tasm.exe" and the working folder is searched first.
    harness.WriteTool("tasm.exe", "echo from-tools");
    const RelayRun run = harness.Run({"a.asm"}, CalledAs("toolrelay"));
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "from-work\n");
}

TEST_F(RelayProgram, ABareRelayNameFallsBackToPath) {
    harness.WriteTool("tasm.exe", "echo from-path");
    // The tool folder is put on PATH here and the working folder gets no copy, so only the PATH
    // search can find the tool.
    const RelayRun run = harness.Run(
        {"a.asm"}, CalledAs("toolrelay", "PATH=\"" + harness.toolFolder() + ":$PATH\""));
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "from-path\n");
}

TEST_F(RelayProgram, RunModeRunsTheProgramThenPausesAndSendsNothing) {
    // The brackets stay empty because the program's own name is not passed on as an argument. What
    // it prints goes straight to standard output and not into a block.
    harness.WriteScript(harness.workFolder() + "/hello.exe", "echo \"hello [$*]\"");
    const RelayRun run = harness.Run({"hello.exe"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.blocks.empty());
    EXPECT_EQ(run.out, "hello []\n请按任意键继续. . .\n");
}

TEST_F(RelayProgram, RunModePausesEvenWhenTheProgramInterruptsIt) {
    // Ctrl+C in the terminal reaches the relay as well as the program.
    harness.WriteScript(harness.workFolder() + "/stop.exe", "kill -INT $PPID; echo after");
    const RelayRun run = harness.Run({"stop.exe"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "after\n请按任意键继续. . .\n");
}

// Before a run the relay looks at the program: a missing one is said in the console and
// the relay pauses as after a run; one older than its source runs after a note.
TEST_F(RelayProgram, RunModeSaysWhenTheProgramIsMissingOrOlderThanItsSource) {
    using namespace std::chrono_literals;
    const std::string work = harness.workFolder();
    const std::string pause = "请按任意键继续. . .\n";
    struct Case {
        const char* what;
        const char* argument;
        // The age is subtracted from the present time, so the larger number is the older file: 60s
        // against 5s puts 55 seconds between program and source.
        std::vector<std::pair<std::string, std::chrono::seconds>> files; // name, age
        std::string out;
    };
    const auto program = [](const char* name) { return std::string(name); };
    // The notes must name the files as they are on disk: "Lab1.exe" is compared with "LAB1.ASM",
    // and the text says "LAB1.ASM". The program itself is also found when only its case differs.
    const Case cases[] = {
        {"no program, no source",
         "hello.exe",
         {},
         quill::relay::MissingProgramText("hello.exe") + pause},
        {"only the source",
         "HELLO.EXE",
         {{"HELLO.ASM", 5s}},
         quill::relay::MissingProgramText("HELLO.EXE") + pause},
        {"program newer than the source",
         "hello.exe",
         {{"hello.asm", 60s}, {"hello.exe", 5s}},
         "ran hello.exe\n" + pause},
        {"program without a source", "hello.exe", {{"hello.exe", 5s}}, "ran hello.exe\n" + pause},
        {"program older than the source",
         "hello.exe",
         {{"hello.exe", 60s}, {"hello.asm", 5s}},
         quill::relay::StaleProgramText(program("hello.exe"), "hello.asm") + "ran hello.exe\n" +
             pause},
        {"the source in capitals",
         "Lab1.exe",
         {{"Lab1.exe", 60s}, {"LAB1.ASM", 5s}},
         quill::relay::StaleProgramText("Lab1.exe", "LAB1.ASM") + "ran Lab1.exe\n" + pause},
        {"the program named in another case",
         "HELLO.EXE",
         {{"hello.exe", 5s}},
         "ran hello.exe\n" + pause},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so every name used in the table is removed first; a leftover
        // source or program would change the next answer.
        for (const char* name :
             {"hello.exe", "HELLO.EXE", "hello.asm", "HELLO.ASM", "Lab1.exe", "LAB1.ASM"})
            std::remove((work + "/" + name).c_str());
        // Read once per case, so the ages of its files are measured from the same moment.
        const auto now = std::filesystem::file_time_type::clock::now();
        for (const auto& [name, age] : c.files) {
            const std::string path = work + "/" + name;
            // The test is for lower-case ".exe", so a program in the table must be spelled that
            // way on disk; other names get source text. The script prints the name it was started
            // by, which shows which file was found.
            if (name.ends_with(".exe"))
                harness.WriteScript(path, "echo \"ran $(basename \"$0\")\"");
            else
                std::ofstream(path) << "; source\n";
            // Has to come after the file is written, since writing sets the time to the present.
            std::filesystem::last_write_time(path, now - age);
        }
        const RelayRun run = harness.Run({c.argument});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.blocks.empty());
        EXPECT_EQ(run.out, c.out);
    }
}

TEST_F(RelayProgram, RunModeSaysWhenAProgramCannotBeStarted) {
    // A file made through a stream gets no execute permission, and its text does not begin like a
    // DOS program, so neither way of starting it applies. The relay still pauses and ends with 0.
    std::ofstream(harness.workFolder() + "/plain.exe") << "neither a DOS program nor executable";
    const RelayRun run = harness.Run({"plain.exe"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, quill::relay::StartFailedText("plain.exe") + "请按任意键继续. . .\n");
}

TEST_F(RelayProgram, DosProgramsRunThroughTheRunnerBesideTheRelay) {
    harness.WriteTool("dosrun", "echo \"dosrun [$*]\"");
    std::ofstream(harness.workFolder() + "/prog.exe") << "MZ\x90\x00 not an ELF file";
    std::ofstream(harness.workFolder() + "/zm.exe") << "ZM old header";
    std::ofstream(harness.workFolder() + "/tiny.COM") << "\xb4\x4c\xcd\x21";
    struct Case {
        const char* argument;
        std::string out;
    };
    // The program gets "./" in front and its arguments follow unchanged. "tiny.COM" starts with
    // neither "MZ" nor "ZM" and goes to the runner all the same; its "in.exe" argument is what
    // selects run mode, since ".COM" alone would not.
    const Case cases[] = {
        {"prog.exe", "dosrun [--cpu 386 ./prog.exe]\n"},
        {"zm.exe arg", "dosrun [--cpu 386 ./zm.exe arg]\n"},
        {"tiny.COM in.exe", "dosrun [--cpu 386 ./tiny.COM in.exe]\n"},
        {"absent.com.exe", quill::relay::MissingProgramText("absent.com.exe")}, // nothing runs
    };
    for (const Case& c : cases) {
        const RelayRun run = harness.Run({c.argument});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out + "请按任意键继续. . .\n") << c.argument;
    }
}

TEST_F(RelayProgram, FailedPipeStepsReportAndEndWithZero) {
    harness.WriteTool("tasm.exe", "echo ran > ran");
    // Descriptors inherited from the test would use up numbers and shift the step that fails.
    // `eval` is needed because the shell accepts only literal digits in front of the redirection.
    const std::string kOnlyStandardDescriptors =
        "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ";
    struct Case {
        int descriptors;
        const char* message;
    };
    // With 0-2 open, the saved output takes 3; each further limit lets one more step pass.
    const Case cases[] = {
        {4, "Stdout pipe creation failed\n\n"},
        {6, "DuplicateHandle failed\n"},
        {7, "Stdin pipe creation failed\n\n"},
    };
    for (const Case& c : cases) {
        const RelayRun run =
            harness.Run({"x.asm"}, AfterShell(kOnlyStandardDescriptors + "ulimit -n " +
                                              std::to_string(c.descriptors)));
        EXPECT_EQ(run.exitCode, 0) << c.descriptors;
        EXPECT_EQ(run.err, c.message) << c.descriptors;
        EXPECT_TRUE(run.blocks.empty());
    }
    // None of the failures may get as far as starting the tool; the marker would show it for any
    // of the three runs.
    EXPECT_TRUE(harness.ReadFile(harness.workFolder() + "/ran").empty());
}

// A pseudo-terminal for the relay's three standard streams; the test plays the terminal.
class PseudoTerminal {
public:
    // The order is fixed: the other side can be opened only after grantpt and unlockpt. O_NOCTTY
    // keeps the terminal from becoming the test's own controlling terminal, and O_CLOEXEC keeps
    // both descriptors out of started programs.
    PseudoTerminal() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(m_master, 0);
        EXPECT_EQ(grantpt(m_master), 0);
        EXPECT_EQ(unlockpt(m_master), 0);
        name = ptsname(m_master);
        // Held open for the object's whole life, so that the settings and any unread input can
        // still be looked at after the relay has exited and closed its side.
        m_slave = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal() {
        close(m_slave);
        close(m_master);
    }
    // Collects what the relay shows until `wanted` appears (or about ten seconds pass).
    bool ShowsSoon(const std::string& wanted) {
        for (int i = 0; i < 1000 && screen.find(wanted) == std::string::npos; ++i) Collect(10);
        return screen.find(wanted) != std::string::npos;
    }
    // Takes at most 256 bytes in one read; the rest waits for the next call. A timeout of 0 picks
    // up only what is already there, and a timeout or failed read leaves the screen text as it
    // was.
    void Collect(int timeoutMs) {
        pollfd ready{m_master, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) return;
        char buffer[256];
        const ssize_t got = read(m_master, buffer, sizeof buffer);
        if (got > 0) screen.append(buffer, static_cast<std::size_t>(got));
    }
    // An ASSERT returns only from this function, so the calling test carries on after a failed
    // write.
    void Type(const std::string& keys) {
        ASSERT_EQ(write(m_master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    termios Settings() const {
        termios settings{};
        tcgetattr(m_slave, &settings);
        return settings;
    }
    // Input typed but never read by anyone (seen once the line discipline hands out
    // partial lines).
    std::string UnreadInput() {
        termios raw = Settings();
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(m_slave, TCSANOW, &raw);
        char buffer[64];
        const ssize_t got = read(m_slave, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

    // The path of the relay's side, which OnTerminal hands to the harness.
    std::string name;
    // Grows with every Collect and is never cleared, so a search that finds nothing speaks only
    // for what has been collected so far.
    std::string screen;

private:
    int m_master = -1;
    int m_slave = -1;
};

// Only the path is copied, so the PseudoTerminal must outlive the run that uses it.
RelayHarness::Options OnTerminal(const PseudoTerminal& terminal) {
    RelayHarness::Options options;
    options.terminal = terminal.name;
    return options;
}

TEST_F(RelayProgram, OnATerminalItSetsTheTitleAndWaitsForOneKey) {
    PseudoTerminal terminal;
    harness.WriteScript(harness.workFolder() + "/hello.exe", "echo hello-run");
    RelayRun run;
    // Run returns only when the relay has ended, and the relay waits for a key, so it needs a
    // thread of its own. The thread writes `run`, which may be read only after the join.
    std::thread relay([&] { run = harness.Run({"hello.exe"}, OnTerminal(terminal)); });

    EXPECT_TRUE(terminal.ShowsSoon("请按任意键继续. . ."));
    // The relay waits for the key, in raw mode without echo.
    // Raw input is on by the time the prompt shows.
    const termios during = terminal.Settings();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // The line end after the prompt comes only when the pause is over. Allowing 30 ms and finding
    // none shows that the relay is still waiting and not just slow to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    terminal.Collect(0);
    EXPECT_EQ(terminal.screen.find("请按任意键继续. . .\r\n"), std::string::npos);
    terminal.Type("k");
    relay.join();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(terminal.screen.find("hello-run\r\n"), std::string::npos);
    EXPECT_NE(terminal.screen.find("\033]0;hello.exe\a"), std::string::npos);
    // The relay must put the settings back before it exits, or the shell that follows would get no
    // echo and no line editing.
    const termios after = terminal.Settings();
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    EXPECT_NE(after.c_lflag & ISIG, 0u);
}

TEST_F(RelayProgram, AnyKeyEndsThePauseAndNothingOfItIsLeftBehind) {
    harness.WriteScript(harness.workFolder() + "/hello.exe", "true");
    struct Case {
        const char* name;
        std::string keys;
    };
    // One key may send several bytes: F5 sends five and the Chinese character three. The control
    // keys arrive as plain bytes because signals are off during the pause.
    const Case cases[] = {
        {"letter", "k"},    {"Enter", "\r"},        {"Ctrl+C", "\x03"}, {"Ctrl+Z", "\x1a"},
        {"Ctrl+S", "\x13"}, {"Up arrow", "\033[A"}, {"F5", "\033[15~"}, {"Chinese", "\xe4\xb8\xad"},
    };
    for (const Case& c : cases) {
        PseudoTerminal terminal;
        RelayRun run;
        std::thread relay([&] { run = harness.Run({"hello.exe"}, OnTerminal(terminal)); });
        EXPECT_TRUE(terminal.ShowsSoon("请按任意键继续. . .")) << c.name;
        // Typed only after the prompt has appeared; earlier, the terminal would still turn Ctrl+C
        // into a signal.
        terminal.Type(c.keys);
        relay.join();
        EXPECT_EQ(run.exitCode, 0) << c.name;
        // A relay that read just one byte of F5 would leave "[15~" here, to turn up as input for
        // whatever reads the terminal next.
        EXPECT_EQ(terminal.UnreadInput(), "") << c.name;
    }
}

TEST_F(RelayProgram, OnATerminalAToolRunKeepsTheTitleOutOfTheBlock) {
    PseudoTerminal terminal;
    harness.WriteTool("tasm.exe", "echo assembled");
    RelayRun run;
    std::thread relay([&] { run = harness.Run({"t.asm"}, OnTerminal(terminal)); });
    relay.join();
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "assembled\n");
    // The title is the whole command line, with the tool's folder. It was written during the run
    // and waited in the terminal's buffer, so it can be read after the join.
    EXPECT_TRUE(terminal.ShowsSoon("\033]0;" + harness.toolFolder() + "/tasm.exe t.asm\a"));
    EXPECT_EQ(terminal.screen.find("assembled"), std::string::npos);
}

TEST_F(RelayProgram, WithADisplayTheRefusalAlsoShowsADialog) {
    harness.WriteTool("zenity", "printf '%s|' \"$@\" > \"$DIALOG_LOG\"");
    const std::string log = harness.workFolder() + "/dialog";
    const RelayRun run = harness.Run({}, AfterShell("export DISPLAY=:99 DIALOG_LOG='" + log +
                                                    "' PATH='" + harness.toolFolder() + "':$PATH"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(harness.ReadFile(log),
              "--warning|--title=警告|--text=请不要单独运行本程序,本程序是Quill的一部分。|");
}

TEST_F(RelayProgram, TheDialogProgramIsTakenFromPathNeverFromTheWorkingFolder) {
    const std::string log = harness.workFolder() + "/dialog";
    harness.WriteScript(harness.workFolder() + "/zenity", "echo work-folder >> \"$DIALOG_LOG\"");
    harness.WriteTool("kdialog", "echo path >> \"$DIALOG_LOG\"");
    const RelayRun run = harness.Run({}, AfterShell("export DISPLAY=:99 DIALOG_LOG='" + log +
                                                    "' PATH='" + harness.toolFolder() + "'"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(harness.ReadFile(log), "path\n");
}

TEST_F(RelayProgram, TheIdeThatStartedTheRelayIsPreferred) {
    // Another live endpoint whose name sorts first; nobody accepts on it.
    const auto folder = quill::relay::EndpointFolder(true);
    ASSERT_TRUE(folder.has_value());
    const std::string other = quill::relay::EndpointPath(*folder, 1);
    // Non-blocking, because accept is later called in the expectation that nobody is waiting; a
    // blocking socket would hang the test there.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left out of the copy, so the path ends in a zero
    // even when it is cut.
    std::strncpy(address.sun_path, other.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    harness.WriteTool("tasm.exe", "echo mine");
    const RelayRun run = harness.Run({"a.asm"});
    ASSERT_EQ(run.blocks.size(), 1u);
    EXPECT_EQ(BlockText(run.blocks[0]), "mine\n");
    // A connection would have been queued by listen even though nobody accepted it during the run,
    // so an empty queue shows that the relay did not try this endpoint.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0); // nobody knocked on the other one
    close(listener);
    // Closing a Unix socket leaves its file behind, and the next bind to the same path would fail
    // on it.
    unlink(other.c_str());
}
