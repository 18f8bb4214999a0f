#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace quill::dosrun {

namespace {

// The saved terminal state lives in plain globals so that signal handlers can put it
// back with async-signal-safe calls only.
struct termios g_savedMode;
volatile sig_atomic_t g_rawFd = -1;
volatile sig_atomic_t g_restoreOutputFd = -1;
// A signal writes a byte here, so that a wait in poll() ends at once.
int g_wakePipe[2] = {-1, -1};
const char kResetSequence[] = "\x1b[0m\x1b[?25h";

void restoreFromSignal() {
    if (g_rawFd >= 0) tcsetattr(g_rawFd, TCSAFLUSH, &g_savedMode);
    if (g_restoreOutputFd >= 0) {
        ssize_t ignored = ::write(g_restoreOutputFd, kResetSequence, sizeof kResetSequence - 1);
        (void)ignored;
    }
}

volatile sig_atomic_t g_resized = 0;

void onResize(int) {
    g_resized = 1;
}

void wake() {
    if (g_wakePipe[1] >= 0) {
        const char byte = 1;
        ssize_t ignored = ::write(g_wakePipe[1], &byte, 1);
        (void)ignored;
    }
}

void onInterrupt(int sig) {
    if (sig != SIGINT) Terminal::terminationSignal().store(sig);
    Terminal::interruptRequested().store(true);
    wake();
}

void onFatal(int sig) {
    restoreFromSignal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

std::atomic<bool>& Terminal::interruptRequested() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<int>& Terminal::terminationSignal() {
    static std::atomic<int> sig{0};
    return sig;
}

int Terminal::wakeFd() {
    return g_wakePipe[0];
}

void Terminal::drainWake() {
    char bytes[64];
    if (g_wakePipe[0] >= 0)
        while (::read(g_wakePipe[0], bytes, sizeof bytes) > 0) {
        }
}

void Terminal::requestInterrupt() {
    interruptRequested().store(true);
    wake();
}

Terminal::Terminal(int inputFd, int outputFd, bool typedInput) : in_(inputFd), out_(outputFd) {
    if (g_wakePipe[0] < 0 && ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wakePipe[0] = g_wakePipe[1] = -1;
    inputTty_ = typedInput || isatty(in_);
    outputTty_ = isatty(out_);
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A closed output pipe ends the program as usual, after the terminal is put back.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGPIPE})
        std::signal(sig, onFatal);
    if (outputTty_) {
        g_restoreOutputFd = out_;
        struct sigaction resize {};
        resize.sa_handler = onResize;
        sigemptyset(&resize.sa_mask);
        resize.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &resize, nullptr);
    }
}

Terminal::Size Terminal::size() const {
    Size s;
    struct winsize w {};
    if (outputTty_ && ioctl(out_, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 && w.ws_col > 0) {
        s.rows = w.ws_row;
        s.columns = w.ws_col;
    }
    return s;
}

bool Terminal::takeResize() {
    if (!g_resized) return false;
    g_resized = 0;
    return true;
}

Terminal::~Terminal() {
    restore();
}

void Terminal::enterRawMode() {
    if (!inputTty_ || g_rawFd >= 0) return;
    if (tcgetattr(in_, &g_savedMode) != 0) return;
    struct termios raw = g_savedMode;
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    raw.c_oflag &= ~tcflag_t(OPOST); // a DOS line feed only moves down
    raw.c_lflag |= ISIG;
    // Only Ctrl+C stays a signal; Ctrl+Z and Ctrl+\ are keys for the program, as they
    // are under DOS (and a quit signal would leave the terminal raw).
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(in_, keepTypedAhead_ ? TCSADRAIN : TCSAFLUSH, &raw) == 0) g_rawFd = in_;
}

void Terminal::restore() {
    flush();
    if (g_rawFd >= 0) {
        tcsetattr(g_rawFd, keepTypedAhead_ ? TCSADRAIN : TCSAFLUSH, &g_savedMode);
        g_rawFd = -1;
    }
}

void Terminal::write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() > 8192) flush();
}

void Terminal::writeError(std::string_view text) {
    flush();
    if (errorSink_) return errorSink_(text);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void Terminal::flush() {
    if (sink_) {
        std::string text;
        text.swap(buffer_);
        if (!text.empty()) sink_(text);
        return;
    }
    size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(out_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break; // output closed: what is left cannot be shown
        }
        done += size_t(n);
    }
    buffer_.clear();
}

std::chrono::microseconds Terminal::sleepFor(std::chrono::microseconds span) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const auto end = start + span;
    for (;;) {
        if (interruptRequested().load()) break;
        const auto now = steady_clock::now();
        if (now >= end) break;
        const auto left = duration_cast<nanoseconds>(end - now).count();
        struct timespec timeout {
            time_t(left / 1000000000), long(left % 1000000000)
        };
        struct pollfd p {
            g_wakePipe[0], POLLIN, 0
        };
        if (::ppoll(&p, g_wakePipe[0] >= 0 ? 1 : 0, &timeout, nullptr) > 0) {
            char drain[64];
            while (::read(g_wakePipe[0], drain, sizeof drain) > 0) {
            }
        }
    }
    return duration_cast<microseconds>(steady_clock::now() - start);
}

int Terminal::readByte(int timeoutMs) {
    if (atEnd_) return -2;
    struct pollfd p {
        in_, POLLIN, 0
    };
    int ready = poll(&p, 1, timeoutMs);
    if (ready == 0) return -1;
    if (ready < 0) return errno == EINTR ? -1 : -2;
    unsigned char c;
    ssize_t n = ::read(in_, &c, 1);
    if (n == 1) return c;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
    atEnd_ = true;
    return -2;
}

} // namespace quill::dosrun
