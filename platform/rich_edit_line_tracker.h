#pragma once
// Following the lines of the text as it stood at one moment (the start of a compile)
// through every edit made since: each line gets an invisible Scintilla marker, and
// markers move with the text they sit on. The assembler's line numbers name lines of the
// compiled text; this tells where such a line stands now.

#include <cstdint>
#include <vector>

class CRichEditCtrl;

class CLineTracker {
public:
    // The Scintilla marker number the tracker uses; other margin marks take other numbers.
    static constexpr int kMarker = 24;

    explicit CLineTracker(CRichEditCtrl& edit);

    // Marks every line as it stands now, forgetting the earlier marks.
    void Take();
    // Drops the marks: the text was replaced (New, Open) and has nothing to follow.
    void Forget();
    bool IsTaken() const { return !m_handles.empty(); }
    // Lines at the moment of Take().
    std::int32_t TakenLineCount() const { return static_cast<std::int32_t>(m_handles.size()); }

    // Where line `takenLine` (counted from 0, as it stood at Take()) stands now. A line
    // deleted since gives the nearest remaining line; a line beyond the taken text keeps
    // its distance from the last one. Without marks (or for a negative line) the line is
    // given back unchanged.
    std::int32_t CurrentLine(std::int32_t takenLine) const;

private:
    std::int32_t LineOfHandle(std::size_t index) const;

    CRichEditCtrl& m_edit;
    std::vector<int> m_handles; // one per line at Take(), in line order
};
