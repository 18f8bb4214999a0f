#pragma once
// Test helpers: assemble a NASM source and run dosrun with redirected standard
// streams, in the test's scratch folder (over the shared tests/support kit).

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace dosrun_test {

namespace fs = std::filesystem;

inline fs::path scratch() {
    return quill::test::scratchRoot();
}
using quill::test::readFile;
using quill::test::writeFile;

using Result = quill::test::ProcessResult;

// Runs `argv` with standard input from `input`; standard output and error are
// captured apart.
inline Result runProgram(const std::vector<std::string>& argv, const std::string& input,
                         const fs::path& workDir) {
    return quill::test::runProcess(argv, input, workDir);
}

inline std::string dosrunPath() {
    return std::string(QUILL_BIN_DIR) + "/dosrun";
}

using quill::test::haveNasm;

// Assembles `source` (NASM syntax, flat binary) into `dir/name`; returns false on error
// (NASM's messages go to standard error). NASM is started directly, without a shell.
inline bool assemble(const std::string& source, const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    fs::path src = dir / (name + ".asm");
    writeFile(src, source);
    Result r = quill::test::runProcess(
        {"/usr/bin/env", "nasm", "-f", "bin", "-o", (dir / name).string(), src.string()}, "", dir);
    if (!r.err.empty()) std::fprintf(stderr, "%s", r.err.c_str());
    return r.exitCode == 0;
}

} // namespace dosrun_test
