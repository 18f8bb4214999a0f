#pragma once
// The IDE's commands and menus as data: each command's ID, status-bar prompt, tooltip and
// accelerators, and the menu bar's popups with the exact item texts. The frame walks these
// tables to make one action per command; the handlers and update handlers live in the
// command maps of the view, the document, the frame and the application.

#include <QKeySequence>
#include <QList>
#include <QString>
#include <span>

namespace app_ids {
constexpr unsigned ID_BUILD_COMPILE = 32773;
constexpr unsigned ID_BUILD_LINK = 32774;
constexpr unsigned ID_BUILD_ALL = 32775;
constexpr unsigned ID_BUILD_RUN = 32776;
constexpr unsigned ID_BUILD_BUILD = 32788;
constexpr unsigned ID_VIEW_OUTPUT = 32790;
constexpr unsigned ID_HELP_TOPIC = 32805;
constexpr unsigned IDR_MAINFRAME = 128;
constexpr unsigned IDS_APP_TITLE = 57344;
constexpr unsigned AFX_IDS_IDLEMESSAGE = 57345;
} // namespace app_ids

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

// The prompt of the recent-file entries 57616..57631.
inline constexpr const char* kRecentFilePrompt = "打开该文档";
