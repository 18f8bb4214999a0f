#pragma once
// The build's worker-thread steps, free of any toolkit: waiting for a tool's output and
// the compile-link-run sequence. What they need of the IDE is the BuildHost.

#include "build/core/auto_reset_event.h"

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace build {

// Set by each receipt of the relay's output; waited on by the waiting thread.
AutoResetEvent& OutputEvent();
// 1: the next output replaces the output bar's text; 0: it is appended.
extern std::atomic<int> g_replaceOutput;
// Set when the IDE could register no endpoint for the relay: no tool's output can arrive,
// and the first build says so.
extern std::atomic<bool> g_noRelayEndpoint;

inline constexpr std::chrono::milliseconds kOutputWait{5000};
inline constexpr std::chrono::milliseconds kPauseAfterCompile{1000};

// How long the worker threads wait for a tool's output, and pause after the compile before
// looking at its output. The IDE keeps the defaults; tests shorten them.
struct BuildWaits {
    std::chrono::milliseconds output = kOutputWait;
    std::chrono::milliseconds pauseAfterCompile = kPauseAfterCompile;
};

// What the worker threads ask of the IDE. Every call may come from a worker thread.
class BuildHost {
public:
    virtual ~BuildHost() = default;
    // Starts the relay with one argument in `directory`, hidden or shown; false on failure.
    virtual bool StartRelay(const std::string& argument, const std::string& directory,
                            bool shown) = 0;
    // A copy of the view's latest tool output, taken under its lock.
    virtual std::string OutputSnapshot() = 0;
    // The view's line-shift counter goes back to 0 (done on the view's thread).
    virtual void ResetLineShift() = 0;
    // The tool's output has arrived: the view shows it (posted to the view's thread).
    virtual void PostBuildDone() = 0;
    // A worker thread has ended (called on that thread, as its last act).
    virtual void WorkerEnded() {}
};

// Waits at most `waits.output` (5000 ms) for the output event; when it came, posts the
// build-done message. Returns 0 either way. Ends early, posting nothing, when `stop` is
// requested.
int BuildWaitThread(BuildHost& host, const StopSource& stop, const BuildWaits& waits = {});

// The options of a build for the debugger: the assembler keeps the line numbers and the
// linker hands them on into the program.
inline constexpr std::string_view kDebugAssembleOption = "/zi";
inline constexpr std::string_view kDebugLinkOption = "/v";

// Compile, wait, pause `waits.pauseAfterCompile` (1000 ms), stop on "**Error**" in the
// output, link, wait and, with `runAfterBuild`, run. `path` is the document's path as the
// sequence started. With `debugInfo` the tools get the debugger's options. Returns 0.
int BuildSequenceThread(BuildHost& host, const StopSource& stop, const std::string& path,
                        bool runAfterBuild, const BuildWaits& waits = {},
                        bool debugInfo = false);

} // namespace build
