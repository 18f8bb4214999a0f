// Time from starting the relay to the block arriving at a receiving endpoint, with a
// stand-in assembler script beside the relay: a one-line message and a tool that writes
// 1 MB (read and mostly dropped while it runs). Prints the median and spread.

#include "relay/relay_receiver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts the relay program again and again and plays the receiving side itself, in one polling
// loop. The receiver reports through two callbacks: one counts blocks, the other keeps the set of
// descriptors to poll. Each run yields the time to its first block, if one is seen, and the time
// until the relay has exited. The environment and the links in the temporary folder must be in
// place before the receiver registers and the first relay starts.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Takes the value at the rounded-down position without interpolating: of 100 values, 0.5 gives
// index 49 and 0.9 gives index 89. It needs a non-empty list and a fraction from 0 to 1.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 100;
    // mkdtemp replaces the X characters in place, so the string must be writable.
    std::string pattern = "/tmp/quill-relay-bench.XXXXXX";
    const std::string root = mkdtemp(pattern.data());
    // A private runtime folder, so the benchmark never meets a running IDE.
    const std::string runtime = root + "/runtime";
    mkdir(runtime.c_str(), 0700);
    // Set before Register and the spawns, so that this process and the relays, which inherit
    // environ, see the same folder.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string relay = root + "/toolrelay";
    if (symlink(QUILL_BIN_DIR "/toolrelay", relay.c_str()) != 0) return 1;
    // Declared before the receiver, whose callbacks hold references to both variables, so they
    // outlive it.
    std::set<int> watched;
    int received = 0;
    quill::relay::Receiver receiver(
        [&](const unsigned char*, std::size_t, unsigned long, unsigned long) { ++received; },
        [&](int fd, bool watch) {
            if (watch)
                watched.insert(fd);
            else
                watched.erase(fd);
        });
    if (!receiver.Register()) return 1;

    struct Scenario {
        const char* name;
        const char* tool; // the stand-in assembler's script
    };
    const Scenario scenarios[] = {
        {"one line", "echo \"Assembling file: $1\""},
        {"1 MB", "head -c 1048576 /dev/zero"},
    };
    for (const Scenario& scenario : scenarios) {
        // The stream must be closed before the script is run, as a file still open for writing
        // cannot be executed; the temporary closes at once.
        std::ofstream(root + "/tasm.exe") << "#!/bin/sh\n" << scenario.tool << "\n";
        chmod((root + "/tasm.exe").c_str(), 0755);
        std::vector<double> toBlock, toExit;
        for (int i = 0; i < runs; ++i) {
            std::string argument = "hello.asm";
            std::vector<char*> args = {const_cast<char*>(relay.c_str()), argument.data(), nullptr};
            const auto start = Clock::now();
            pid_t pid = 0;
            if (posix_spawn(&pid, relay.c_str(), nullptr, nullptr, args.data(), environ) != 0)
                return 1;
            const int before = received;
            double blockMs = -1;
            int status = 0;
            for (;;) {
                // Rebuilt on each pass, because the callbacks may change the watched set.
                std::vector<pollfd> fds;
                for (const int fd : watched) fds.push_back({fd, POLLIN, 0});
                // The 1 ms limit lets the loop check for the relay's exit even when nothing
                // arrives. An earlier OnReadable in this pass may have dropped a descriptor, so
                // each is looked up again before use.
                if (poll(fds.data(), fds.size(), 1) > 0)
                    for (const pollfd& entry : fds)
                        if (entry.revents != 0 && watched.count(entry.fd) != 0)
                            receiver.OnReadable(entry.fd);
                // Only the first block of a run is timed; -1 means none yet.
                if (blockMs < 0 && received > before)
                    blockMs =
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (waitpid(pid, &status, WNOHANG) == pid) break;
            }
            toExit.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (blockMs >= 0) toBlock.push_back(blockMs);
        }
        // Percentile cannot take an empty list. A run count of 0 also ends here.
        if (toBlock.empty()) return 1;
        std::printf("%-8s relay start -> block received: %zu of %d runs, median %.2f ms, "
                    "p10 %.2f ms, p90 %.2f ms\n",
                    scenario.name, toBlock.size(), runs, Percentile(toBlock, 0.5),
                    Percentile(toBlock, 0.1), Percentile(toBlock, 0.9));
        std::printf("%-8s relay start -> relay ended:    median %.2f ms, p90 %.2f ms\n",
                    scenario.name, Percentile(toExit, 0.5), Percentile(toExit, 0.9));
    }
    const std::string cleanup = "rm -rf '" + root + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
