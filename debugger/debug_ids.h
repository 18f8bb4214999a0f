#pragma once
// Command IDs of the debugger's commands and the IDs of its panes.

namespace debug_ids {
constexpr unsigned ID_DEBUG_GO = 32811;                // F5: start, or continue when stopped
constexpr unsigned ID_DEBUG_STEP_OVER = 32812;         // F10
constexpr unsigned ID_DEBUG_STEP_INTO = 32813;         // F11
constexpr unsigned ID_DEBUG_STEP_OUT = 32814;          // Shift+F11
constexpr unsigned ID_DEBUG_RUN_TO_CURSOR = 32815;     // Ctrl+F10
constexpr unsigned ID_DEBUG_TOGGLE_BREAKPOINT = 32816; // F9
constexpr unsigned ID_DEBUG_CLEAR_BREAKPOINTS = 32817; // Ctrl+Shift+F9
constexpr unsigned ID_DEBUG_RESTART = 32818;           // Ctrl+Shift+F5
constexpr unsigned ID_DEBUG_STOP = 32819;              // Shift+F5

// The panes, as control bars of the frame (the output bar is 123).
constexpr unsigned kRegistersBar = 124;
constexpr unsigned kFlagsBar = 125;
constexpr unsigned kMemoryBar = 126;
constexpr unsigned kStackBar = 127;
constexpr unsigned kVariablesBar = 128;
constexpr unsigned kScreenBar = 129;
constexpr unsigned kConsoleBar = 130;
} // namespace debug_ids
