#include "build/core/build_sequence.h"
#include "build/core/build_workers.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace build;
using namespace std::chrono_literals;

namespace {

struct Start {
    std::string argument;
    std::string directory;
    bool shown;
    int replaceOutput; // the flag as the start saw it
    bool operator==(const Start&) const = default;
};

// Plays the relay and the view: a hidden start "runs the tool" at once, stores its
// output as the frame would and sets the event, after letting go of its lock as the
// frame does.
class FakeHost : public BuildHost {
public:
    bool StartRelay(const std::string& argument, const std::string& directory,
                    bool shown) override {
        {
            std::lock_guard lock(mutex);
            starts.push_back({argument, directory, shown, g_replaceOutput.load()});
            startTimes.push_back(std::chrono::steady_clock::now());
            if (!relayPresent) return false;
            const auto tool = outputs.find(argument);
            if (shown || tool == outputs.end()) return true;
            output = tool->second;
        }
        OutputEvent().Set();
        return true;
    }
    std::string OutputSnapshot() override {
        std::lock_guard lock(mutex);
        return output;
    }
    void ResetLineShift() override { ++lineShiftResets; }
    void PostBuildDone() override { ++buildDone; }

    std::vector<Start> Starts() {
        std::lock_guard lock(mutex);
        return starts;
    }

    std::mutex mutex;
    bool relayPresent = true;
    std::map<std::string, std::string> outputs; // tool output by relay argument
    std::string output;
    std::vector<Start> starts;
    std::vector<std::chrono::steady_clock::time_point> startTimes;
    std::atomic<int> lineShiftResets{0};
    std::atomic<int> buildDone{0};
};

// Short waits: the fake tools answer at once, and the pause is seen in the start times.
const BuildWaits kShortWaits{200ms, 5ms};

class BuildSequence : public ::testing::Test {
protected:
    void SetUp() override {
        OutputEvent().Reset();
        g_replaceOutput = 1;
    }
    void Run(const std::string& path, bool runAfterBuild) {
        StopSource stop(OutputEvent());
        BuildSequenceThread(host, stop, path, runAfterBuild, kShortWaits);
    }
    FakeHost host;
};

} // namespace

TEST_F(BuildSequence, CompileLinkAndRunInTheSourceFolder) {
    host.outputs = {{"hello.asm", "Assembling file: hello.asm\n"}, {"hello.obj", "linked\n"}};
    Run("/w/src/hello.asm", true);
    const std::vector<Start> expected = {{"hello.asm", "/w/src/", false, 1},
                                         {"hello.obj", "/w/src/", false, 0},
                                         {"hello.exe", "/w/src/", true, 0}};
    EXPECT_EQ(host.Starts(), expected);
    EXPECT_EQ(host.buildDone, 2);
    EXPECT_EQ(host.lineShiftResets, 1);
    // The compile output came at once; the link waits out the pause after it.
    ASSERT_EQ(host.startTimes.size(), 3u);
    EXPECT_GE(host.startTimes[1] - host.startTimes[0], kShortWaits.pauseAfterCompile);
}

TEST_F(BuildSequence, ABuildForTheDebuggerGivesTheToolsTheirDebugOptions) {
    host.outputs = {{"/zi hello.asm", "Assembling file: hello.asm\n"}, {"/v hello.obj", ""}};
    StopSource stop(OutputEvent());
    BuildSequenceThread(host, stop, "/w/hello.asm", true, kShortWaits, true);
    const std::vector<Start> expected = {{"/zi hello.asm", "/w/", false, 1},
                                         {"/v hello.obj", "/w/", false, 0},
                                         {"hello.exe", "/w/", true, 0}};
    EXPECT_EQ(host.Starts(), expected);
    // An error still stops it before the link.
    host.starts.clear();
    host.outputs = {{"/zi hello.asm", "**Error** hello.asm(3) Illegal instruction\n"}};
    BuildSequenceThread(host, stop, "/w/hello.asm", true, kShortWaits, true);
    ASSERT_EQ(host.Starts().size(), 1u);
}

TEST_F(BuildSequence, AnErrorInTheCompileOutputStopsBeforeTheLink) {
    host.outputs = {{"hello.asm", "**Error** hello.asm(3) Illegal instruction\n"}};
    Run("/w/hello.asm", true);
    ASSERT_EQ(host.Starts().size(), 1u);
    EXPECT_EQ(host.buildDone, 1);
}

TEST_F(BuildSequence, WarningsAndLinkErrorsDoNotStopTheRun) {
    host.outputs = {{"hello.asm", "*Warning* hello.asm(3) x\n"},
                    {"hello.obj", "Fatal: undefined symbol\n**Error** in link\n"}};
    Run("/w/hello.asm", true);
    ASSERT_EQ(host.Starts().size(), 3u);
    EXPECT_EQ(host.Starts()[2].argument, "hello.exe");
}

TEST_F(BuildSequence, BuildWithoutRunNeverRunsTheProgram) {
    host.outputs = {{"hello.asm", ""}, {"hello.obj", ""}};
    Run("/w/hello.asm", false);
    ASSERT_EQ(host.Starts().size(), 2u);
    EXPECT_FALSE(host.Starts()[1].shown);
}

TEST_F(BuildSequence, AMissingRelayEndsTheSequenceSilently) {
    host.relayPresent = false;
    Run("/w/hello.asm", true);
    EXPECT_EQ(host.Starts().size(), 1u);
    EXPECT_EQ(host.lineShiftResets, 0);
    EXPECT_EQ(host.buildDone, 0);
}

TEST_F(BuildSequence, TheFolderIsTakenOnceBeforeAnyReplacement) {
    host.outputs = {{"hello.asm", ""}, {"hello.obj", ""}};
    Run("/w/lib.asm/hello.asm", true);
    const std::vector<Start> starts = host.Starts();
    ASSERT_EQ(starts.size(), 3u);
    for (const Start& start : starts) EXPECT_EQ(start.directory, "/w/lib.asm/");
    EXPECT_EQ(starts[1].argument, "hello.obj");
    EXPECT_EQ(starts[2].argument, "hello.exe");
}

TEST_F(BuildSequence, CapitalExtensionsGiveCapitalNames) {
    host.outputs = {{"HELLO.ASM", ""}, {"HELLO.OBJ", ""}};
    Run("/w/HELLO.ASM", true);
    const std::vector<Start> starts = host.Starts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].argument, "HELLO.ASM");
    EXPECT_EQ(starts[1].argument, "HELLO.OBJ");
    EXPECT_EQ(starts[2].argument, "HELLO.EXE");
}

TEST(BuildWaits, TheIdeWaitsFiveSecondsForOutputAndPausesOneAfterTheCompile) {
    const BuildWaits defaults;
    EXPECT_EQ(defaults.output, 5000ms);
    EXPECT_EQ(defaults.pauseAfterCompile, 1000ms);
    FakeHost host;
    BuildWorkers workers(host);
    EXPECT_EQ(workers.Waits().output, 5000ms);
    EXPECT_EQ(workers.Waits().pauseAfterCompile, 1000ms);
    workers.SetWaits(kShortWaits);
    EXPECT_EQ(workers.Waits().output, kShortWaits.output);
    EXPECT_EQ(workers.Waits().pauseAfterCompile, kShortWaits.pauseAfterCompile);
}

TEST(BuildWait, GivesUpAfterItsTimeAndALateOutputStaysForTheNextWait) {
    OutputEvent().Reset();
    FakeHost host;
    StopSource stop(OutputEvent());
    const BuildWaits waits{30ms, 5ms};
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(BuildWaitThread(host, stop, waits), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, waits.output);
    EXPECT_EQ(host.buildDone, 0);

    OutputEvent().Set(); // the output comes late, with nobody waiting
    const auto again = std::chrono::steady_clock::now();
    BuildWaitThread(host, stop); // the IDE's own 5000 ms: it must not be waited out
    EXPECT_LT(std::chrono::steady_clock::now() - again, 1s);
    EXPECT_EQ(host.buildDone, 1);
}

TEST(BuildWorkers, ThreadsStartedAfterSetWaitsUseThem) {
    OutputEvent().Reset();
    FakeHost host;
    host.outputs = {{"hello.asm", "ok\n"}, {"hello.obj", "linked\n"}};
    BuildWorkers workers(host);
    workers.SetWaits(kShortWaits);
    const auto begin = std::chrono::steady_clock::now();
    workers.StartSequence("/w/hello.asm", false);
    while (workers.Running() > 0 && std::chrono::steady_clock::now() - begin < 5s)
        std::this_thread::yield();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kPauseAfterCompile); // not the 1000 ms
    EXPECT_EQ(host.Starts().size(), 2u);
}

TEST(BuildEvent, OneSetReleasesOneWaiter) {
    AutoResetEvent event;
    event.Set();
    EXPECT_TRUE(event.Wait(0ms));
    EXPECT_FALSE(event.Wait(10ms)); // reset by the first wait

    // Two waiters, one Set: one of them goes, the other keeps waiting until the next Set
    // (rather than until its time-out, which would make the test as long as that).
    std::atomic<int> released{0};
    std::thread a([&] { released += event.Wait(10s) ? 1 : 0; });
    std::thread b([&] { released += event.Wait(10s) ? 1 : 0; });
    std::this_thread::sleep_for(20ms);
    event.Set();
    for (int i = 0; i < 5000 && released == 0; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms); // time for a second release, were there one
    EXPECT_EQ(released, 1);
    event.Set();
    a.join();
    b.join();
    EXPECT_EQ(released, 2);
}

TEST(BuildWorkers, StopCutsWaitsAndPausesShortAndJoinsEveryThread) {
    OutputEvent().Reset();
    FakeHost host;
    host.outputs = {{"hello.asm", "ok\n"}};
    BuildWorkers workers(host);
    workers.StartWait();
    workers.StartWait();
    workers.StartSequence("/w/hello.asm", true); // will be in its 1000 ms pause
    // Once the compile has started, the sequence is a step from its wait or pause.
    for (int i = 0; i < 5000 && host.Starts().empty(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(host.Starts().size(), 1u);
    std::this_thread::sleep_for(10ms);
    EXPECT_GE(workers.Running(), 2u); // waiting for output, or in the pause after the compile
    const auto begin = std::chrono::steady_clock::now();
    workers.StopAndJoin();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms);
    EXPECT_EQ(workers.Running(), 0u);
    EXPECT_EQ(host.Starts().size(), 1u); // the sequence never linked
    workers.StartWait();                 // nothing starts after the stop
    EXPECT_EQ(workers.Running(), 0u);
}
