#include "platform/rich_edit_debug_marks.h"

#include "platform/rich_edit.h"
#include "platform/rich_edit_marker.h"

namespace {
constexpr long kMarginWidth = 16;
constexpr long kRed = 0x1C1CD0; // 0x00BBGGRR
constexpr long kDarkRed = 0x101080;
constexpr long kYellow = 0x00D8FF;
constexpr long kArrowEdge = 0x006080;
constexpr long kWhite = 0xFFFFFF;
constexpr long kCurrentTint = 0x90F4FF; // light yellow over the whole line

constexpr unsigned long Bit(int marker) {
    return 1UL << marker;
}
} // namespace

CDebugMarks::CDebugMarks(CRichEditCtrl& edit) : m_edit(edit) {}

void CDebugMarks::Define() {
    if (m_bDefined) return;
    m_bDefined = true;
    DefineMarker(m_edit, kBreakpoint, QsciScintillaBase::SC_MARK_CIRCLE, kDarkRed, kRed);
    DefineMarker(m_edit, kCurrentArrow, QsciScintillaBase::SC_MARK_SHORTARROW, kArrowEdge, kYellow);
    DefineMarker(m_edit, kCurrentLine, QsciScintillaBase::SC_MARK_BACKGROUND, 0, kCurrentTint);
    DefineMarker(m_edit, kUnverified, QsciScintillaBase::SC_MARK_CIRCLE, kRed, kWhite);
    const auto margin = static_cast<unsigned long>(kMargin);
    SetSymbolMargin(m_edit, kMargin, Bit(kBreakpoint) | Bit(kUnverified) | Bit(kCurrentArrow));
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, margin, kMarginWidth);
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETMARGINSENSITIVEN, margin, 1L);
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETMARGINCURSORN, margin,
                         static_cast<long>(QsciScintillaBase::SC_CURSORARROW));
}

std::vector<std::int32_t> CDebugMarks::Breakpoints() const {
    std::vector<std::int32_t> lines;
    if (!m_bDefined) return lines;
    long line = m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 0UL,
                                     static_cast<long>(Bit(kBreakpoint)));
    while (line >= 0) {
        if (lines.empty() || lines.back() != line) lines.push_back(static_cast<std::int32_t>(line));
        line = m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERNEXT,
                                    static_cast<unsigned long>(line + 1),
                                    static_cast<long>(Bit(kBreakpoint)));
    }
    return lines;
}

bool CDebugMarks::HasBreakpoint(std::int32_t line) const {
    if (!m_bDefined || line < 0) return false;
    const long set =
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERGET, static_cast<unsigned long>(line));
    return (set & static_cast<long>(Bit(kBreakpoint))) != 0;
}

void CDebugMarks::SetBreakpoints(const std::vector<std::int32_t>& lines) {
    Define();
    m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, static_cast<long>(kBreakpoint));
    m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, static_cast<long>(kUnverified));
    const std::int32_t count = m_edit.GetLineCount();
    for (const std::int32_t line : lines)
        if (line >= 0 && line < count)
            m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, static_cast<unsigned long>(line),
                                 static_cast<long>(kBreakpoint));
}

bool CDebugMarks::Toggle(std::int32_t line) {
    Define();
    if (line < 0 || line >= m_edit.GetLineCount()) return false;
    const auto at = static_cast<unsigned long>(line);
    if (HasBreakpoint(line)) {
        // A line may carry two after edits joined lines; both go.
        while (HasBreakpoint(line))
            m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETE, at,
                                 static_cast<long>(kBreakpoint));
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETE, at,
                             static_cast<long>(kUnverified));
        return false;
    }
    m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, at, static_cast<long>(kBreakpoint));
    return true;
}

void CDebugMarks::SetUnverified(const std::vector<std::int32_t>& lines) {
    Define();
    m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, static_cast<long>(kUnverified));
    for (const std::int32_t line : lines)
        if (HasBreakpoint(line))
            m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, static_cast<unsigned long>(line),
                                 static_cast<long>(kUnverified));
}

bool CDebugMarks::IsUnverified(std::int32_t line) const {
    if (!m_bDefined || line < 0) return false;
    const long set =
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERGET, static_cast<unsigned long>(line));
    return (set & static_cast<long>(Bit(kUnverified))) != 0;
}

void CDebugMarks::SetCurrentLine(std::int32_t line) {
    Define();
    for (const int marker : {kCurrentArrow, kCurrentLine})
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, static_cast<long>(marker));
    if (line < 0 || line >= m_edit.GetLineCount()) return;
    const auto at = static_cast<unsigned long>(line);
    m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, at, static_cast<long>(kCurrentArrow));
    m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, at, static_cast<long>(kCurrentLine));
    m_edit.SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLEENFORCEPOLICY, at);
    const long first = m_edit.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long rows = m_edit.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    const long row = m_edit.SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, at);
    if (row < first || row >= first + rows) m_edit.ScrollLineToRow(line, 3);
}

std::int32_t CDebugMarks::CurrentLine() const {
    if (!m_bDefined) return -1;
    return static_cast<std::int32_t>(m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 0UL,
                                                          static_cast<long>(Bit(kCurrentArrow))));
}

int CDebugMarks::MarginLeft() const {
    int left = 0;
    for (int margin = 0; margin < kMargin; ++margin)
        left += static_cast<int>(m_edit.SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN,
                                                      static_cast<unsigned long>(margin)));
    return left;
}

int CDebugMarks::MarginWidth() const {
    return static_cast<int>(m_edit.SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN,
                                                 static_cast<unsigned long>(kMargin)));
}

// The hover of the debugger lives with its marks: a word under a resting mouse.
void CRichEditCtrl::SetHoverReports(bool on) {
    SendScintilla(SCI_SETMOUSEDWELLTIME, on ? 400L : static_cast<long>(SC_TIME_FOREVER));
}

void CRichEditCtrl::OnDwellStart(int position, int x, int y) {
    if (position < 0) return;
    const auto at = static_cast<unsigned long>(position);
    const long start = SendScintilla(SCI_WORDSTARTPOSITION, at, 1L);
    const long end = SendScintilla(SCI_WORDENDPOSITION, at, 1L);
    if (end <= start) return;
    const QString word = QString::fromUtf8(
        GetTextRange(static_cast<std::int32_t>(start), static_cast<std::int32_t>(end)));
    emit WordHovered(word, viewport()->mapToGlobal(QPoint(x, y)));
}
