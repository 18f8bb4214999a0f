#pragma once
// Command IDs of the commands the editor view handles.

namespace editor_ids {
constexpr unsigned ID_EDIT_COPY = 57634;
constexpr unsigned ID_EDIT_CUT = 57635;
constexpr unsigned ID_EDIT_FIND = 57636;
constexpr unsigned ID_EDIT_PASTE = 57637;
constexpr unsigned ID_EDIT_REPLACE = 57641;
constexpr unsigned ID_EDIT_UNDO = 57643;
constexpr unsigned ID_EDIT_REDO = 57644;
constexpr unsigned ID_EDIT_AUTOWRAP = 32781;
constexpr unsigned ID_VIEW_FONT = 32791;
constexpr unsigned ID_VIEW_CMDPROMPT = 32792;
constexpr unsigned ID_VIEW_LINENUMBERS = 32801;
constexpr unsigned ID_EDIT_GOTOLINE = 32802;
} // namespace editor_ids
