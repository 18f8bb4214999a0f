// Running programs from tests: directly with argument vectors and redirected streams,
// or a shell command line; and whether a program is on PATH.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quill::test {

struct ProcessResult {
    std::string out, err;
    int exitCode = -1; // 1000 + the signal number when a signal ended it
};

// Runs `argv` (argv[0] a path) in `workDir` with standard input from `input`; standard
// output and error are captured apart.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::filesystem::path& workDir);

struct ShellResult {
    int exitCode = -1;
    std::string output; // standard output, with standard error when `withErrors`
};

// Runs a shell command line, in `dir` when one is given.
ShellResult runShell(const std::string& command, const std::filesystem::path& dir = {},
                     bool withErrors = false);

bool onPath(const std::string& program);
// Whether NASM, the outside oracle for what an instruction encodes to, is installed (asked
// once per test program).
bool haveNasm();

} // namespace quill::test
