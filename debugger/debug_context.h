#pragma once
// What the debugger reaches outside debugger/: the source in the editor with its
// breakpoint marks, and the output bar and status bar of the frame. The frame implements
// these and hands them in.

#include <QString>
#include <cstdint>
#include <vector>

class IDebugEditor {
public:
    virtual ~IDebugEditor() = default;
    // The document's path; empty while it has no file.
    virtual QString SourcePath() const = 0;
    // Breakpoint lines (from 1) where their marks stand now, and setting them anew.
    virtual std::vector<int> BreakpointLines() const = 0;
    virtual void SetBreakpointLines(const std::vector<int>& lines) = 0;
    // Breakpoints the program cannot stop at (lines from 1) are shown so; none: all can.
    virtual void SetUnverifiedLines(const std::vector<int>& lines) = 0;
    // Toggles the breakpoint on `line` (from 1).
    virtual void ToggleBreakpoint(int line) = 0;
    // The caret's line (from 1).
    virtual int CaretLine() const = 0;
    // The arrow and tint of the current line (from 1; 0 takes them away), scrolled to.
    virtual void ShowCurrentLine(int line) = 0;
    // Counts the edits of the text; a change shows the text is no longer what was built.
    virtual std::uint64_t ChangeCount() const = 0;
    // Hover reports of words under the mouse on or off.
    virtual void SetHoverReports(bool on) = 0;
};

class IDebugOutput {
public:
    virtual ~IDebugOutput() = default;
    // A line at the end of the output bar.
    virtual void AppendOutputLine(const QString& line) = 0;
    // The session's state in the status bar's prompt pane (empty: none).
    virtual void SetDebugState(const QString& state) = 0;
};
