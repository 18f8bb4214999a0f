#pragma once
// Test helpers: assemble a NASM source and run dosrun with redirected standard
// streams, in the test's scratch folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dosrun_test {

namespace fs = std::filesystem;

inline fs::path scratch() {
    const char* s = std::getenv("QUILL_TEST_SCRATCH");
    fs::path base = s ? fs::path(s) : fs::temp_directory_path();
    return base;
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

struct Result {
    std::string out, err;
    int exitCode = -1;
};

// Runs `argv` with standard input from `input`; standard output and error are
// captured through files.
inline Result runProgram(const std::vector<std::string>& argv, const std::string& input,
                         const fs::path& workDir) {
    static int counter = 0;
    fs::path base = scratch() / ("run" + std::to_string(++counter));
    writeFile(base.string() + ".in", input);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open((base.string() + ".in").c_str(), O_RDONLY);
        int out = open((base.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((base.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0), dup2(out, 1), dup2(err, 2);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.out = readFile(base.string() + ".out");
    r.err = readFile(base.string() + ".err");
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return r;
}

inline std::string dosrunPath() {
    return std::string(QUILL_BIN_DIR) + "/dosrun";
}

inline bool haveNasm() {
    return std::system("nasm -v >/dev/null 2>&1") == 0;
}

// Assembles `source` (NASM syntax, flat binary) into `dir/name`; returns false on error.
inline bool assemble(const std::string& source, const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    fs::path src = dir / (name + ".asm");
    writeFile(src, source);
    std::string cmd = "nasm -f bin -o '" + (dir / name).string() + "' '" + src.string() + "'";
    return std::system(cmd.c_str()) == 0;
}

} // namespace dosrun_test
