#pragma once
// Command IDs of the build commands and the view's private build-done message.

namespace build_ids {
constexpr unsigned ID_BUILD_COMPILE = 32773;
constexpr unsigned ID_BUILD_LINK = 32774;
constexpr unsigned ID_BUILD_ALL = 32775;
constexpr unsigned ID_BUILD_RUN = 32776;
constexpr unsigned ID_BUILD_BUILD = 32788;
constexpr unsigned ID_BUILD_DEBUG = 32810;  // F5: the program in the debugger
constexpr unsigned ID_NEXT_MESSAGE = 32803; // F4: the next error or warning
constexpr unsigned ID_PREV_MESSAGE = 32804; // Shift+F4: the one before
constexpr unsigned WM_BUILD_DONE = 0x8001;  // WM_APP + 1, posted to the view
} // namespace build_ids
