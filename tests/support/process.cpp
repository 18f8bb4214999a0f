/*
 * Programs run in two ways: by fork and execv with the three standard streams tied to files under
 * the scratch root, or through popen with the output read from one pipe. Both wait for the child
 * and turn its wait status into a plain exit code; a failed fork or popen leaves the default -1.
 * The PATH lookups use the shell way.
 */
#include "process.h"

#include "files.h"
#include "scratch.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quill::test {

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::filesystem::path& workDir) {
    // The streams pass through files: no pipe can fill up while the child runs.
    static std::atomic<int> counter{0};
    // Process id and counter keep names apart between test programs sharing a scratch root and
    // between threads of one: process 40's second run uses run40-2.in, .out and .err.
    const std::string base =
        (scratchRoot() / ("run" + std::to_string(getpid()) + "-" + std::to_string(++counter)))
            .string();
    writeFile(base + ".in", input);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open((base + ".in").c_str(), O_RDONLY);
        const int out = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit ends the child without running the parent's exit handlers or flushing its copied
        // buffers; 125, 126 and 127 tell apart failed streams, folder and exec.
        if (in < 0 || out < 0 || err < 0) _exit(125);
        dup2(in, 0), dup2(out, 1), dup2(err, 2);
        // Comes after the opens, so a relative scratch path still counts from the parent's folder;
        // a relative argv[0] counts from workDir.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    ProcessResult result;
    if (pid < 0) return result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    result.out = readFile(base + ".out");
    result.err = readFile(base + ".err");
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    for (const char* ending : {".in", ".out", ".err"}) std::remove((base + ending).c_str());
    return result;
}

ShellResult runShell(const std::string& command, const std::filesystem::path& dir,
                     bool withErrors) {
    std::string line = command;
    if (!dir.empty()) line = "cd '" + dir.string() + "' && " + line;
    // The braces make the redirection cover the whole line; without them it would bind to the last
    // command only.
    if (withErrors) line = "{ " + line + "; } 2>&1";
    ShellResult result;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool onPath(const std::string& program) {
    return runShell("command -v '" + program + "' >/dev/null 2>&1").exitCode == 0;
}

bool haveNasm() {
    static const bool present = onPath("nasm");
    return present;
}

} // namespace quill::test
