// The debugger on a real terminal: Ctrl+C under G stops the program, shows the
// registers and comes back to the prompt; at the prompt it drops the line typed so far;
// E takes keys one by one. The terminal is left as it was found.

#include "../dosrun/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>

namespace {

using namespace dosrun_test;

// Says it runs, then loops for ever.
const char kSpin[] = R"(org 100h
        mov dx, msg
        mov ah, 9
        int 21h
spin:   inc ax
        jmp spin
msg     db 'running', 13, 10, '$'
)";

TEST(DebugInterrupt, CtrlCStopsGoAndDropsATypedLine) {
    if (!haveNasm()) GTEST_SKIP() << "nasm is not installed";
    fs::path dir = scratch() / "interrupt";
    ASSERT_TRUE(assemble(kSpin, dir, "spin.com"));
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::string path = std::string(QUILL_BIN_DIR) + "/debug";
        execl(path.c_str(), path.c_str(), "spin.com", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Each input goes once the output holds the text before it.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"-", "d 10"},          {"d 10", "\x03"},
        {"^C", "h 1 2\r"},      {"0003  FFFF", "e 200\r"},
        {"00.", "41 42\r"},     {"00.42", "d 200 l 2\r"},
        {"0200  41 42", "g\r"}, {"running", "\x03"},
        {"IP=", "q\r"}};
    std::string out;
    size_t next = 0;
    bool exited = false;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !exited) {
        if (next < steps.size() && out.find(steps[next].first) != std::string::npos) {
            out.clear(); // the next wait looks at new output only
            const std::string& keys = steps[next].second;
            ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
            ++next;
        }
        struct pollfd p {
            master, POLLIN, 0
        };
        if (poll(&p, 1, 50) > 0) {
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) out.append(buffer, size_t(n));
        }
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    struct termios after {};
    tcgetattr(master, &after);
    close(master);
    EXPECT_TRUE(exited) << "the debugger did not come back to its prompt: " << out;
    EXPECT_EQ(next, steps.size());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A new pseudo-terminal starts in canonical mode with echo; so it must end.
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
}

} // namespace
