// DOSBox as an outside oracle: every program of a test in one headless session, each
// with its own input and output file. One rule for a session that hangs: DOSBox ignores
// SIGTERM, so it is killed (SIGKILL) after a time limit.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quill::test {

bool haveDosbox();

struct DosboxRun {
    std::string command; // a DOS command line, e.g. "HELLO.EXE" (8.3 names)
    std::string input;   // its standard input (a file; empty: at its end at once)
    std::string folder;  // its folder, relative to `dir` (empty: `dir`), mounted as C:
};

// Runs every command in turn in one session, each on drive C: that shows its folder;
// returns what each wrote to its standard output, byte for byte. A run that wrote nothing, or a
// session that was killed, gives an empty output.
std::vector<std::string> runInDosbox(const std::filesystem::path& dir,
                                     const std::vector<DosboxRun>& runs, int timeLimitSeconds = 60);

} // namespace quill::test
