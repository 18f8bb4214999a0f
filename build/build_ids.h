#pragma once
// Command IDs of the build commands.

namespace build_ids {
constexpr unsigned ID_BUILD_COMPILE = 32773;
constexpr unsigned ID_BUILD_LINK = 32774;
constexpr unsigned ID_BUILD_ALL = 32775;
constexpr unsigned ID_BUILD_RUN = 32776;
constexpr unsigned ID_BUILD_BUILD = 32788;
constexpr unsigned ID_BUILD_DEBUG = 32810;  // the program in the command-line debugger
constexpr unsigned ID_NEXT_MESSAGE = 32803; // F4: the next error or warning
constexpr unsigned ID_PREV_MESSAGE = 32804; // Shift+F4: the one before
} // namespace build_ids
