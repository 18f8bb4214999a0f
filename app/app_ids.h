#pragma once
// Command IDs of the commands the main frame itself handles.

namespace app_ids {
constexpr unsigned ID_VIEW_OUTPUT = 32790;    // Ctrl+I: the output bar shown or hidden
constexpr unsigned ID_HELP_TOPIC = 32805;     // F1: help on the word under the caret
constexpr unsigned ID_VIEW_LIVECHECK = 32806; // checking the text as it is typed, on or off
} // namespace app_ids
