#pragma once
// What the program does before it needs a display: --help and --version print their text
// and end, and without any display it says so in one line instead of failing in the
// toolkit.

#include <optional>
#include <string>

// The exit code when the command line asks only for information, which `out` then holds.
std::optional<int> InformationRequested(int argc, char** argv, std::string& out);

// Whether a display can be reached: one named by the toolkit's platform setting, a
// Wayland session, or an X server that accepts a connection.
bool DisplayReachable();

inline constexpr const char* kNoDisplayText =
    "quill: 找不到图形显示，无法启动（请在图形桌面中运行，或设置 DISPLAY）。"
    " / No graphical display found: run Quill in a desktop session or set DISPLAY.\n";
