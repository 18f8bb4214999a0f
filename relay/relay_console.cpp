#include "relay/relay_console.h"

#include "relay/relay_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace quill::relay {

namespace {

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

std::vector<std::string> DialogCommand() {
    const std::string caption = kRefusalCaption;
    const std::string text = kRefusalText;
    if (const auto zenity = FindOnPath("zenity"))
        return {*zenity, "--warning", "--title=" + caption, "--text=" + text};
    if (const auto kdialog = FindOnPath("kdialog"))
        return {*kdialog, "--title", caption, "--sorry", text};
    if (const auto xmessage = FindOnPath("xmessage"))
        return {*xmessage, "-title", caption, "-buttons", "OK:0", text};
    return {};
}

} // namespace

void SetConsoleTitle(const std::string& title, int fd) {
    const int target = isatty(fd) ? fd : (isatty(STDERR_FILENO) ? STDERR_FILENO : -1);
    if (target < 0) return;
    std::string escape = "\033]0;";
    for (const char c : title)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) escape += c;
    escape += '\a';
    WriteAll(target, escape);
}

void PauseForKey() {
    termios saved{};
    const bool keyboard = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (keyboard) {
        // Raw input: every key counts, Ctrl+C, Ctrl+Z and Ctrl+S included, and none is
        // echoed. Output processing stays as it is. Switched before the prompt shows, so
        // a key pressed as soon as it is seen is never taken by the line discipline.
        termios raw = saved;
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    WriteAll(STDOUT_FILENO, kPausePrompt);
    if (keyboard) {
        char key = 0;
        while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
        }
        // A key that sends several bytes (arrows, function keys, a Chinese character)
        // is one key press: the rest of it is dropped, not left for the next reader.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    WriteAll(STDOUT_FILENO, "\n");
}

void ShowRefusal() {
    std::fprintf(stderr, "%s: %s\n", kRefusalCaption, kRefusalText);
    std::fflush(stderr);
    if (!HasDisplay()) return;
    const std::vector<std::string> command = DialogCommand();
    if (command.empty()) return;
    if (const auto pid = StartProcess(command)) WaitForProcess(*pid);
}

} // namespace quill::relay
