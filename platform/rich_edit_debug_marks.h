#pragma once
// The debugger's marks in the editor: a red dot per breakpoint in a clickable margin of
// its own, and while the program is stopped a yellow arrow and a tint on the line it
// stopped at. They are Scintilla markers, so they move with the text through every edit.

#include <QObject>
#include <cstdint>
#include <vector>

class CRichEditCtrl;

class CDebugMarks {
public:
    // Marker numbers, below the error marks'.
    static constexpr int kBreakpoint = 16;
    static constexpr int kCurrentArrow = 17;
    static constexpr int kCurrentLine = 15;
    // Drawn over a breakpoint the program cannot stop at (no code, no debug information).
    static constexpr int kUnverified = 18;
    static constexpr int kMargin = 2;

    explicit CDebugMarks(CRichEditCtrl& edit);

    // Breakpoints, lines counted from 0, ascending, where they stand now.
    std::vector<std::int32_t> Breakpoints() const;
    void SetBreakpoints(const std::vector<std::int32_t>& lines);
    bool HasBreakpoint(std::int32_t line) const;
    // Adds or removes the breakpoint on `line`; whether one is there afterwards.
    bool Toggle(std::int32_t line);

    // Breakpoints on these lines (from 0) are drawn hollow; none: all are solid.
    void SetUnverified(const std::vector<std::int32_t>& lines);
    bool IsUnverified(std::int32_t line) const;

    // The line the program stopped at (-1: none); scrolled into view when set.
    void SetCurrentLine(std::int32_t line);
    std::int32_t CurrentLine() const;

    // Pixel width of the breakpoint margin, and the x where it starts (for clicks).
    int MarginLeft() const;
    int MarginWidth() const;

    // Defines the markers and shows the margin (once).
    void Define();

private:
    bool m_bDefined = false;
    CRichEditCtrl& m_edit;
};
