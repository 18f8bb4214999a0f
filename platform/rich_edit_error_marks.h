#pragma once
// The marks of the assembler's errors and warnings in the editor: a red (error) or yellow
// (warning) symbol in a margin of its own and a tint over the whole line. A mark names a
// line of the text as it was compiled; where that line stands now is the line tracker's
// answer, asked again after every edit, so the marks and the jump from a message always
// agree.

#include <cstdint>
#include <vector>

class CRichEditCtrl;
class CLineTracker;

struct ErrorMark {
    std::int32_t compiledLine; // counted from 0, in the text as it was compiled
    bool error;                // false: a warning
};

class CErrorMarks {
public:
    // Marker numbers: below the line tracker's, which is invisible.
    static constexpr int kErrorSymbol = 20;
    static constexpr int kWarningSymbol = 21;
    static constexpr int kErrorLine = 22;
    static constexpr int kWarningLine = 23;

    CErrorMarks(CRichEditCtrl& edit, const CLineTracker& tracker);

    // Replaces the marks (none: clears them) and shows the margin while there are any.
    void Set(std::vector<ErrorMark> marks);
    void Clear() { Set({}); }
    bool Empty() const { return m_marks.empty(); }
    // Puts the marks where their lines stand now; after every edit.
    void Refresh();
    // The kinds of mark on `line` now, for tests and the margin: 0 none, 1 warning,
    // 2 error (an error wins over a warning on the same line).
    int KindAt(std::int32_t line) const;

private:
    void Define();

    CRichEditCtrl& m_edit;
    const CLineTracker& m_tracker;
    std::vector<ErrorMark> m_marks;
    bool m_bDefined = false;
};
