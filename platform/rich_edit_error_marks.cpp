#include "platform/rich_edit_error_marks.h"

#include "platform/rich_edit.h"
#include "platform/rich_edit_line_tracker.h"
#include "platform/rich_edit_marker.h"

namespace {
constexpr int kMarkMargin = 1;
constexpr long kMarkMarginWidth = 14;
constexpr long kRed = 0x0000E0;     // 0x00BBGGRR
constexpr long kYellow = 0x00C8F0;  // amber, readable on white
constexpr long kRedTint = 0xD8D8FF; // the whole line, light
constexpr long kYellowTint = 0xC8F8FF;
constexpr long kOutline = 0x404040;

constexpr unsigned long Bit(int marker) {
    return 1UL << marker;
}
} // namespace

CErrorMarks::CErrorMarks(CRichEditCtrl& edit, const CLineTracker& tracker)
    : m_edit(edit), m_tracker(tracker) {}

void CErrorMarks::Define() {
    if (m_bDefined) return;
    m_bDefined = true;
    DefineMarker(m_edit, kErrorSymbol, QsciScintillaBase::SC_MARK_CIRCLE, kOutline, kRed);
    DefineMarker(m_edit, kWarningSymbol, QsciScintillaBase::SC_MARK_CIRCLE, kOutline, kYellow);
    DefineMarker(m_edit, kErrorLine, QsciScintillaBase::SC_MARK_BACKGROUND, 0, kRedTint);
    DefineMarker(m_edit, kWarningLine, QsciScintillaBase::SC_MARK_BACKGROUND, 0, kYellowTint);
    SetSymbolMargin(m_edit, kMarkMargin, Bit(kErrorSymbol) | Bit(kWarningSymbol));
}

void CErrorMarks::Set(std::vector<ErrorMark> marks) {
    if (marks.empty() && m_marks.empty()) return;
    Define();
    m_marks = std::move(marks);
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN,
                         static_cast<unsigned long>(kMarkMargin),
                         m_marks.empty() ? 0L : kMarkMarginWidth);
    Refresh();
}

void CErrorMarks::Refresh() {
    if (!m_bDefined) return;
    for (int marker : {kErrorSymbol, kWarningSymbol, kErrorLine, kWarningLine})
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, static_cast<long>(marker));
    const std::int32_t lines = m_edit.GetLineCount();
    // Warnings first, so that an error on the same line draws over them.
    for (const bool errors : {false, true})
        for (const ErrorMark& mark : m_marks) {
            if (mark.error != errors) continue;
            const std::int32_t line = m_tracker.CurrentLine(mark.compiledLine);
            if (line < 0 || line >= lines) continue;
            const auto at = static_cast<unsigned long>(line);
            m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, at,
                                 static_cast<long>(errors ? kErrorSymbol : kWarningSymbol));
            m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, at,
                                 static_cast<long>(errors ? kErrorLine : kWarningLine));
        }
}

int CErrorMarks::KindAt(std::int32_t line) const {
    const long set =
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERGET, static_cast<unsigned long>(line));
    if (set & static_cast<long>(Bit(kErrorSymbol))) return 2;
    if (set & static_cast<long>(Bit(kWarningSymbol))) return 1;
    return 0;
}
