#pragma once
// Taking the editor to the source line an assembler message names.

class CQuillView;
class CLogEdit;

// Scrolls the view so that the message's line (counted from 0, before the line-shift
// correction) is the fourth visible row, or as far as the top allows, and selects that
// whole line with its line break.
void GoToMessageLine(CQuillView& view, int messageLine);

// The editor view of the main window that hosts the output edit, or null.
CQuillView* ViewForOutputEdit(const CLogEdit* edit);
