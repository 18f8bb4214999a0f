#include "platform/rich_edit_line_tracker.h"

#include "platform/rich_edit.h"

#include <algorithm>

namespace {
constexpr unsigned long kMask = 1UL << CLineTracker::kMarker;

// Marking every line raises one modification notice per line, which nobody needs.
class QuietMarkerChanges {
public:
    explicit QuietMarkerChanges(CRichEditCtrl& edit)
        : m_edit(edit), m_mask(edit.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK)) {
        m_edit.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                             m_mask & ~static_cast<long>(QsciScintillaBase::SC_MOD_CHANGEMARKER));
    }
    ~QuietMarkerChanges() { m_edit.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, m_mask); }
    QuietMarkerChanges(const QuietMarkerChanges&) = delete;
    QuietMarkerChanges& operator=(const QuietMarkerChanges&) = delete;

private:
    CRichEditCtrl& m_edit;
    long m_mask;
};
} // namespace

CLineTracker::CLineTracker(CRichEditCtrl& edit) : m_edit(edit) {}

void CLineTracker::Take() {
    QuietMarkerChanges quiet(m_edit);
    m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDEFINE, static_cast<unsigned long>(kMarker),
                         static_cast<long>(QsciScintillaBase::SC_MARK_EMPTY));
    m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, static_cast<long>(kMarker));
    const std::int32_t lines = m_edit.GetLineCount();
    m_handles.assign(static_cast<std::size_t>(lines), -1);
    for (std::int32_t line = 0; line < lines; ++line)
        m_handles[static_cast<std::size_t>(line)] = static_cast<int>(
            m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, static_cast<unsigned long>(line),
                                 static_cast<long>(kMarker)));
}

void CLineTracker::Forget() {
    if (m_handles.empty()) return;
    QuietMarkerChanges quiet(m_edit);
    m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, static_cast<long>(kMarker));
    m_handles.clear();
    m_handles.shrink_to_fit();
}

std::int32_t CLineTracker::LineOfHandle(std::size_t index) const {
    return static_cast<std::int32_t>(m_edit.SendScintilla(
        QsciScintillaBase::SCI_MARKERLINEFROMHANDLE, static_cast<long>(m_handles[index])));
}

// A deleted line's mark joins the mark of the line the deletion ended on, so the marks of
// a deleted block share one line: a run. An undo brings the block's text back as new,
// unmarked lines beside the run (above it when the deletion began at a line start, below
// it otherwise); the run's lines are therefore laid out, in order, over the unmarked lines
// next to it, above first, as far as there are such lines. Without any, every line of the
// run is the one line that remained.
std::int32_t CLineTracker::CurrentLine(std::int32_t takenLine) const {
    if (m_handles.empty() || takenLine < 0) return takenLine;
    const auto count = static_cast<std::int32_t>(m_handles.size());
    if (takenLine >= count) {
        const std::int32_t last = CurrentLine(count - 1);
        return last < 0 ? takenLine : last + (takenLine - (count - 1));
    }
    const std::int32_t line = LineOfHandle(static_cast<std::size_t>(takenLine));
    if (line < 0) return takenLine; // the marks went with the text they were on

    // Marks keep their order, so those on `line` are one run of handles around `takenLine`;
    // find its ends by galloping outwards, then halving.
    auto onLine = [&](long long index) {
        return LineOfHandle(static_cast<std::size_t>(index)) == line;
    };
    auto runEnd = [&](int direction) {
        long long inside = takenLine;                   // on the line
        long long outside = direction > 0 ? count : -1; // off it, or beyond the handles
        for (long long step = 1;; step *= 2) {
            const long long probe = inside + direction * step;
            if (direction > 0 ? probe >= outside : probe <= outside) break;
            if (!onLine(probe)) {
                outside = probe;
                break;
            }
            inside = probe;
        }
        while ((outside - inside) * direction > 1) {
            const long long middle = inside + (outside - inside) / 2;
            (onLine(middle) ? inside : outside) = middle;
        }
        return inside;
    };
    const long long first = runEnd(-1);
    const long long last = runEnd(1);
    if (first == last) return line;

    const auto marked = [&](unsigned message, long from) {
        return static_cast<std::int32_t>(m_edit.SendScintilla(
            message, static_cast<unsigned long>(from), static_cast<long>(kMask)));
    };
    const std::int32_t above =
        line > 0 ? marked(QsciScintillaBase::SCI_MARKERPREVIOUS, line - 1) : -1;
    std::int32_t below = marked(QsciScintillaBase::SCI_MARKERNEXT, line + 1);
    if (below < 0) below = m_edit.GetLineCount();
    const auto runLength = static_cast<std::int32_t>(last - first);
    const std::int32_t freeAbove = std::min(line - 1 - above, runLength);
    const auto rank = static_cast<std::int32_t>(takenLine - first);
    return std::clamp(line - freeAbove + rank, line - freeAbove, std::max(line, below - 1));
}
