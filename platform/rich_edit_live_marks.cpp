#include "platform/rich_edit_live_marks.h"

#include "platform/rich_edit.h"

#include <QStringList>
#include <algorithm>

namespace {
constexpr int kMarkMargin = 1; // the compile's marks' margin
constexpr long kMarkMarginWidth = 14;
constexpr long kRed = 0x0000E0; // as the compile's marks (0x00BBGGRR)
constexpr long kYellow = 0x00C8F0;
constexpr long kRedTint = 0xD8D8FF;
constexpr long kYellowTint = 0xC8F8FF;
constexpr long kOutline = 0x404040;

constexpr long Bit(int marker) {
    return 1L << marker;
}
} // namespace

void CLiveMarks::Define() {
    if (m_bDefined) return;
    m_bDefined = true;
    auto define = [this](int marker, long symbol, long fore, long back) {
        const auto number = static_cast<unsigned long>(marker);
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDEFINE, number, symbol);
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERSETFORE, number, fore);
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERSETBACK, number, back);
    };
    define(kErrorSymbol, QsciScintillaBase::SC_MARK_CIRCLE, kOutline, kRed);
    define(kWarningSymbol, QsciScintillaBase::SC_MARK_CIRCLE, kOutline, kYellow);
    define(kErrorLine, QsciScintillaBase::SC_MARK_BACKGROUND, 0, kRedTint);
    define(kWarningLine, QsciScintillaBase::SC_MARK_BACKGROUND, 0, kYellowTint);
    const auto squiggle = static_cast<unsigned long>(kSquiggle);
    m_edit.SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, squiggle,
                         static_cast<long>(QsciScintillaBase::INDIC_SQUIGGLE));
    m_edit.SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, squiggle, kRed);
}

void CLiveMarks::Set(const std::vector<LiveMark>& marks) {
    if (marks.empty() && m_placed.empty()) return;
    Define();
    for (int marker : {kErrorSymbol, kWarningSymbol, kErrorLine, kWarningLine})
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, static_cast<long>(marker));
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT,
                         static_cast<unsigned long>(kSquiggle));
    m_edit.SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL,
                         static_cast<long>(m_edit.GetTextLength()));
    m_placed.clear();
    const std::int32_t lines = m_edit.GetLineCount();
    // Warnings first, so that an error on the same line draws over them.
    for (const bool errors : {false, true})
        for (const LiveMark& mark : marks) {
            if (mark.error != errors || mark.line < 0 || mark.line >= lines) continue;
            const auto at = static_cast<unsigned long>(mark.line);
            const int handle = static_cast<int>(
                m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, at,
                                     static_cast<long>(errors ? kErrorSymbol : kWarningSymbol)));
            m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERADD, at,
                                 static_cast<long>(errors ? kErrorLine : kWarningLine));
            m_placed.push_back({handle, errors, mark.text});
            // Under the line's text: from its first non-blank to its end.
            const long start =
                m_edit.SendScintilla(QsciScintillaBase::SCI_GETLINEINDENTPOSITION, at);
            const long end = m_edit.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, at);
            if (end > start)
                m_edit.SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE,
                                     static_cast<unsigned long>(start), end - start);
        }
    // The compile's margin shows these symbols as well.
    const auto margin = static_cast<unsigned long>(kMarkMargin);
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETMARGINTYPEN, margin,
                         static_cast<long>(QsciScintillaBase::SC_MARGIN_SYMBOL));
    const long mask = m_edit.SendScintilla(QsciScintillaBase::SCI_GETMARGINMASKN, margin);
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETMARGINMASKN, margin,
                         mask | Bit(kErrorSymbol) | Bit(kWarningSymbol));
    m_edit.SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, margin,
                         m_placed.empty() && m_edit.ErrorMarks().Empty() ? 0L : kMarkMarginWidth);
}

std::vector<std::int32_t> CLiveMarks::Lines() const {
    std::vector<std::int32_t> lines;
    for (const Placed& placed : m_placed) {
        const long line = m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERLINEFROMHANDLE,
                                               static_cast<long>(placed.handle));
        if (line >= 0) lines.push_back(static_cast<std::int32_t>(line));
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

QString CLiveMarks::MessageAt(std::int32_t line) const {
    QStringList texts;
    for (const Placed& placed : m_placed)
        if (m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERLINEFROMHANDLE,
                                 static_cast<long>(placed.handle)) == line)
            texts << placed.text;
    return texts.join(QLatin1Char('\n'));
}

int CLiveMarks::KindAt(std::int32_t line) const {
    const long set =
        m_edit.SendScintilla(QsciScintillaBase::SCI_MARKERGET, static_cast<unsigned long>(line));
    if (set & Bit(kErrorSymbol)) return 2;
    if (set & Bit(kWarningSymbol)) return 1;
    return 0;
}

bool CLiveMarks::UnderlinedAt(std::int32_t pos) const {
    return m_edit.SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                static_cast<unsigned long>(kSquiggle), static_cast<long>(pos)) != 0;
}
