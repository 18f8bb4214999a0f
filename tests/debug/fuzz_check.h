// One fuzz input for the debugger: a stream of command lines run by a session on an
// empty program in a folder of its own, under an instruction limit for the whole
// session. Whatever the lines are, the session ends (no abort, no hang).
#pragma once

#include "session.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace quill::debug::test {

// One line of each command and form, the seeds of the fuzzer.
inline const std::vector<std::string>& commandSeeds() {
    static const std::vector<std::string> seeds = {
        "a\nmov ax,1234\ndb 1,2,'ab'\ndw\nint 21\n\nu 100 l 8\n",
        "a 200\njmp 100\ncall far 1234:5678\nrep movsb\n\n",
        "c 100 l 10 200\n",
        "d\nd 100\nd cs:100 l 20\nd 100 110\n",
        "e 100 41 42 'xy'\ne 200\n",
        "f 100 l 100 90\nf 100 200 1 2 3\n",
        "g\ng =100 105\ng 110\n",
        "h 1234 5678\n",
        "i 60\no 61 0\n",
        "m 100 l 10 200\n",
        "p\np 3\np =100 2\n",
        "r\nr ax\n1234\nr f\nzr cy\n",
        "s 100 l 100 90\ns 100 200 'ab'\n",
        "t\nt 5\nt =100 2\n",
        "u\nu 100\nu 100 l 10\n",
        "?\n",
        "a\ndb\n\n",
        "r ip\n\nr zz\n",
        "e 100 \"ab\n",
        "g =ffff:ffff\n",
        "q\n"};
    return seeds;
}

// The file commands (N, L and W) reach the host's files by the names the input gives:
// the fuzzer leaves their lines out.
inline std::string withoutFileCommands(const std::string& text) {
    std::string kept, line;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != '\n') {
            line += text[at];
            continue;
        }
        size_t first = line.find_first_not_of(" \t,");
        char c = first == std::string::npos ? 0 : char(line[first] & ~0x20);
        if (c != 'N' && c != 'L' && c != 'W') kept += line + "\n";
        line.clear();
    }
    return kept;
}

// Runs `commands` in a session whose drive C: is `folder`; false when the input could
// not be set up (the run itself either ends or is a finding).
inline bool runCommands(const std::string& commands, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string input = withoutFileCommands(commands);
    int ends[2];
    if (::pipe(ends) != 0) return false;
    // A pipe takes 64 KB without a reader; longer inputs are cut there.
    const size_t size = std::min<size_t>(input.size(), 60000);
    const bool written = ::write(ends[1], input.data(), size) == ssize_t(size);
    ::close(ends[1]);
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    SessionOptions options;
    options.run.inputFd = ends[0];
    options.run.outputFd = sink;
    options.run.sleepInWaits = false;
    options.run.maxInstructions = 200000;
    if (written) {
        Session session(options);
        session.start((folder / "NONE.COM").string(), {});
        session.run();
    }
    ::close(ends[0]);
    ::close(sink);
    return written;
}

} // namespace quill::debug::test
