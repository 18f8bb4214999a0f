// toolrelay: started by the IDE for every compile, link and run. It runs the tool with
// its standard output captured and hands the text to the IDE as one block, or runs the
// user's program in its own terminal and pauses afterwards.

#include "relay/relay_console.h"
#include "relay/relay_output.h"
#include "relay/relay_process.h"
#include "relay/relay_protocol.h"
#include "relay/relay_run_check.h"
#include "relay/relay_sender.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string g_command;              // what the relay starts, as one line (also the title)
std::vector<std::string> g_argv;    // the same, as the child's argument vector
quill::relay::Block g_outputText{}; // the captured text, NUL-terminated

int g_savedStdout = -1;
int g_savedStdin = -1;
int g_outputRead = -1;  // relay's end of the output pipe (close-on-exec)
int g_outputWrite = -1; // the pipe's own write end, closed once the tool has its copy
int g_inputWrite = -1;  // relay's end of the input pipe (close-on-exec)

[[noreturn]] void FailWith(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::_Exit(0);
}

// A process started with a standard descriptor closed would otherwise get a pipe end
// in its place, which the redirection below would then overwrite.
void EnsureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0) continue;
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

int DuplicatePrivate(int fd) {
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

void RedirectStandardHandles() {
    g_savedStdout = DuplicatePrivate(STDOUT_FILENO);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) FailWith("Stdout pipe creation failed\n");
    if (g_savedStdout < 0 || dup2(output[1], STDOUT_FILENO) < 0)
        FailWith("Redirecting STDOUT failed");
    g_outputWrite = output[1];
    g_outputRead = DuplicatePrivate(output[0]);
    if (g_outputRead < 0) FailWith("DuplicateHandle failed");
    close(output[0]);

    g_savedStdin = DuplicatePrivate(STDIN_FILENO);
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) FailWith("Stdin pipe creation failed\n");
    if (g_savedStdin < 0 || dup2(input[0], STDIN_FILENO) < 0) FailWith("Redirecting Stdin failed");
    close(input[0]);
    g_inputWrite = DuplicatePrivate(input[1]);
    if (g_inputWrite < 0) FailWith("DuplicateHandle failed");
    close(input[1]);
}

void RestoreStandardHandles() {
    if (dup2(g_savedStdin, STDIN_FILENO) < 0) FailWith("Re-redirecting Stdin failed\n");
    if (dup2(g_savedStdout, STDOUT_FILENO) < 0) FailWith("Re-redirecting Stdout failed\n");
}

// Reads the pipe while the tool runs, so a tool that writes more than the pipe holds is
// never left blocked: what fits in the block is kept, the rest is counted and dropped.
// Ends at the pipe's end, or once the tool has ended and nothing more is buffered (a
// process the tool left behind may still hold the pipe open, and may even go on writing:
// after the tool's end at most a bounded amount more is read).
quill::relay::Block DrainToolOutput(pid_t tool) {
    // What a pipe holds by default: all the tool can have left in it.
    constexpr std::size_t kReadAfterEnd = 1 << 16;
    quill::relay::OutputCollector output;
    unsigned char chunk[4096];
    bool ended = false;
    std::size_t readAfterEnd = 0;
    for (;;) {
        int status = 0;
        if (!ended) ended = waitpid(tool, &status, WNOHANG) == tool;
        if (ended && readAfterEnd >= kReadAfterEnd) break;
        pollfd ready{g_outputRead, POLLIN, 0};
        const int events = poll(&ready, 1, ended ? 0 : 100);
        if (events < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (events == 0) {
            if (ended) break;
            continue;
        }
        const ssize_t got = read(g_outputRead, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.Add(chunk, static_cast<std::size_t>(got));
        if (ended) readAfterEnd += static_cast<std::size_t>(got);
    }
    if (!ended) quill::relay::WaitForProcess(tool);
    return output.Finish();
}

void WriteText(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool RunCommand(bool pause) {
    const bool toolMode = !pause;
    if (!toolMode) {
        // Ctrl+C in the terminal is meant for the program (which gets the default handling
        // back); the relay still pauses after it.
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGQUIT, SIG_IGN);
    }
    const auto pid = quill::relay::StartProcess(g_argv, {.defaultInterrupts = pause});
    if (!pid) return false;
    if (toolMode) {
        // The tool holds its own copies of the pipe ends now. The relay gives up its end
        // of the input (the tool sees the end of its input at once), takes its standard
        // descriptors back and closes its write end, so the pipe ends with the tool.
        close(g_inputWrite);
        RestoreStandardHandles();
        if (close(g_outputWrite) != 0) FailWith("Closing handle failed");
    }
    quill::relay::SetConsoleTitle(g_command, STDOUT_FILENO);
    if (toolMode) {
        g_outputText = DrainToolOutput(*pid);
    } else {
        quill::relay::WaitForProcess(*pid);
        quill::relay::PauseForKey();
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    EnsureStandardDescriptors();
    const char* argument = argc > 1 ? argv[1] : nullptr;
    const quill::relay::Mode mode = quill::relay::ChooseMode(argument);
    if (mode == quill::relay::Mode::Refusal) {
        quill::relay::ShowRefusal();
        return 1;
    }
    const std::string argv0 = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    g_command = quill::relay::ComposeCommand(mode, argv0, argument);
    g_argv = quill::relay::CommandArguments(mode, argv0, argument);
    if (mode == quill::relay::Mode::Run) {
        // A missing program, or one older than its source, is said in the console, which
        // then waits for a key as after any run.
        const quill::relay::ProgramCheck check =
            quill::relay::CheckProgram(g_argv.empty() ? std::string() : g_argv[0]);
        if (check.state == quill::relay::ProgramCheck::State::Missing) {
            WriteText(quill::relay::MissingProgramText(g_argv.empty() ? std::string() : g_argv[0]));
            quill::relay::PauseForKey();
            return 0;
        }
        if (check.state == quill::relay::ProgramCheck::State::Stale)
            WriteText(quill::relay::StaleProgramText(check.program, check.source));
        g_argv[0] = check.program;
        g_argv =
            quill::relay::RunModeArguments(std::move(g_argv), quill::relay::CommandPrefix(argv0));
        if (!RunCommand(true)) {
            WriteText(quill::relay::StartFailedText(check.program));
            quill::relay::PauseForKey();
        }
        return 0;
    }
    RedirectStandardHandles();
    if (!RunCommand(false)) std::_Exit(1);
    quill::relay::SendBlock(g_outputText);
    return 0;
}
