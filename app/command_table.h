#pragma once
// The IDE's commands and menus as data: each command's ID, status-bar prompt, tooltip and
// accelerators, and the menu bar's popups with the exact item texts. The frame walks these
// tables to make one action per command; the handlers and update handlers live in the
// command maps of the view, the document, the frame and the application.

#include <QKeySequence>
#include <QList>
#include <QString>
#include <span>

struct CommandInfo {
    unsigned id;
    const char* prompt;  // status-bar prompt
    const char* tooltip; // null: none
    const char* keys;    // accelerators separated by "|", null: none
};

struct MenuItemInfo {
    unsigned id;      // 0: separator
    const char* text; // exact menu text, "\t" before the accelerator shown
};

struct MenuPopupInfo {
    const char* text;
    std::span<const MenuItemInfo> items;
};

std::span<const CommandInfo> CommandTable();
std::span<const MenuPopupInfo> MenuTable();
const CommandInfo* FindCommand(unsigned id);
QList<QKeySequence> AcceleratorsOf(const CommandInfo& command);

// The toolbar's buttons (0 is a separator) and the size of one button image.
std::span<const unsigned> ToolbarButtons();

// The prompt of the recent-file entries ID_FILE_MRU_FILE1..ID_FILE_MRU_LAST.
inline constexpr const char* kRecentFilePrompt = "打开该文档";
