#pragma once
// The class library's standard command, bar and indicator IDs that the frame uses.

namespace afx_ids {
constexpr unsigned ID_FILE_NEW = 57600;
constexpr unsigned ID_FILE_OPEN = 57601;
constexpr unsigned ID_FILE_SAVE = 57603;
constexpr unsigned ID_FILE_SAVE_AS = 57604;
constexpr unsigned ID_FILE_MRU_FILE1 = 57616;
constexpr unsigned ID_FILE_MRU_LAST = 57631;
constexpr unsigned ID_APP_ABOUT = 57664;
constexpr unsigned ID_APP_EXIT = 57665;

// Bars: the command that toggles a bar has the bar's own ID.
constexpr unsigned AFX_IDW_TOOLBAR = 59392;
constexpr unsigned AFX_IDW_STATUS_BAR = 59393;
constexpr unsigned ID_VIEW_TOOLBAR = AFX_IDW_TOOLBAR;
constexpr unsigned ID_VIEW_STATUS_BAR = AFX_IDW_STATUS_BAR;
// Docking sites of the frame's four sides.
constexpr unsigned AFX_IDW_DOCKBAR_TOP = 59419;
constexpr unsigned AFX_IDW_DOCKBAR_LEFT = 59420;
constexpr unsigned AFX_IDW_DOCKBAR_RIGHT = 59421;
constexpr unsigned AFX_IDW_DOCKBAR_BOTTOM = 59422;

// Status-bar indicators.
constexpr unsigned ID_SEPARATOR = 0;
constexpr unsigned ID_INDICATOR_CAPS = 59137;
constexpr unsigned ID_INDICATOR_NUM = 59138;
constexpr unsigned ID_INDICATOR_SCRL = 59139;
constexpr unsigned ID_INDICATOR_OVR = 59140;

// Show commands of a saved window placement.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
} // namespace afx_ids
