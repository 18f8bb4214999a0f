#pragma once
// What the relay shows of itself: the terminal's title, the pause after a run and the
// warning when it is started without an argument.

#include <string>

namespace quill::relay {

// Writes the terminal title escape to `fd` when it is a terminal, else to standard
// error when that is one. Control characters of the title are left out, so a file name
// cannot smuggle escape sequences into the terminal.
void SetConsoleTitle(const std::string& title, int fd);

inline constexpr const char* kPausePrompt = "请按任意键继续. . .";

// Shows the prompt and waits for one key press on a terminal (raw mode, restored
// afterwards). Without a terminal on standard input it returns at once.
void PauseForKey();

inline constexpr const char* kRefusalText = "请不要单独运行本程序,本程序是Quill的一部分。";
inline constexpr const char* kRefusalCaption = "警告";

// The warning for a start without an argument: on standard error, and in a desktop
// dialog when there is a display and a dialog program; returns when it is dismissed.
void ShowRefusal();

} // namespace quill::relay
