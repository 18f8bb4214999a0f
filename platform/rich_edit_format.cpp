// Character formats over Scintilla styles: the widget keeps one style per distinct format
// (after the mask of an application has been laid over what the characters had).

#include "platform/rich_edit.h"

#include <QColor>
#include <algorithm>
#include <iterator>

namespace {

constexpr std::uint32_t kFullMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT |
                                    CFM_CHARSET | CFM_OFFSET | CFM_FACE | CFM_COLOR | CFM_SIZE;
// Fields that decide how a style looks; a format covering all of them replaces the old one.
constexpr std::uint32_t kShownMask =
    CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_FACE | CFM_COLOR | CFM_SIZE;

CHARFORMAT Merge(const CHARFORMAT& under, const CHARFORMAT& over) {
    CHARFORMAT out = under;
    out.dwMask = kFullMask;
    const std::uint32_t effectBits =
        over.dwMask & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED);
    out.dwEffects = (under.dwEffects & ~effectBits) | (over.dwEffects & effectBits);
    if (over.dwMask & CFM_SIZE) out.yHeight = over.yHeight;
    if (over.dwMask & CFM_OFFSET) out.yOffset = over.yOffset;
    if (over.dwMask & CFM_COLOR) {
        out.crTextColor = over.crTextColor;
        out.dwEffects = (out.dwEffects & ~CFE_AUTOCOLOR) | (over.dwEffects & CFE_AUTOCOLOR);
    }
    if (over.dwMask & CFM_CHARSET) out.bCharSet = over.bCharSet;
    if (over.dwMask & CFM_FACE) {
        out.SetFaceName(over.FaceName());
        out.bPitchAndFamily = over.bPitchAndFamily;
    }
    return out;
}

bool SameLook(const CHARFORMAT& a, const CHARFORMAT& b) {
    return a.dwEffects == b.dwEffects && a.yHeight == b.yHeight && a.yOffset == b.yOffset &&
           a.crTextColor == b.crTextColor && a.bCharSet == b.bCharSet &&
           a.bPitchAndFamily == b.bPitchAndFamily && a.FaceName() == b.FaceName();
}

// Style numbers Scintilla keeps for itself (default, line numbers, braces, ...).
bool Reserved(int style) {
    return style >= QsciScintillaBase::STYLE_DEFAULT &&
           style <= QsciScintillaBase::STYLE_LASTPREDEFINED;
}

} // namespace

void CRichEditCtrl::DefineStyle(int style, const CHARFORMAT& format) {
    const QByteArray face =
        QByteArray(format.FaceName().data(), static_cast<qsizetype>(format.FaceName().size()));
    SendScintilla(SCI_STYLESETFONT, static_cast<unsigned long>(style), face.constData());
    SendScintilla(SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(style),
                  static_cast<long>(format.yHeight) * SC_FONT_SIZE_MULTIPLIER / 20);
    SendScintilla(SCI_STYLESETBOLD, static_cast<unsigned long>(style),
                  static_cast<long>((format.dwEffects & CFE_BOLD) != 0));
    SendScintilla(SCI_STYLESETITALIC, static_cast<unsigned long>(style),
                  static_cast<long>((format.dwEffects & CFE_ITALIC) != 0));
    SendScintilla(SCI_STYLESETUNDERLINE, static_cast<unsigned long>(style),
                  static_cast<long>((format.dwEffects & CFE_UNDERLINE) != 0));
    // COLORREF and Scintilla's colour share the 0x00BBGGRR layout.
    const long color =
        (format.dwEffects & CFE_AUTOCOLOR) ? 0L : static_cast<long>(format.crTextColor);
    SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(style), color);
    // The paper is the editor's own (rich_edit_colours.cpp), never the palette's.
    SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(style),
                  SendScintilla(SCI_STYLEGETBACK, static_cast<unsigned long>(STYLE_DEFAULT)));
    SendScintilla(SCI_STYLESETCHARACTERSET, static_cast<unsigned long>(style),
                  static_cast<long>(SC_CHARSET_DEFAULT));
}

int CRichEditCtrl::StyleFor(const CHARFORMAT& format) {
    for (std::size_t i = 0; i < m_styles.size(); ++i)
        if (!Reserved(static_cast<int>(i)) && SameLook(m_styles[i], format))
            return static_cast<int>(i);
    int style = static_cast<int>(m_styles.size());
    while (Reserved(style)) {
        m_styles.push_back(m_styles.front()); // keep indexes aligned with style numbers
        ++style;
    }
    if (style > 255) return 255; // every style is in use: the last one is shared
    m_styles.push_back(format);
    DefineStyle(style, format);
    return style;
}

void CRichEditCtrl::SetDefaultCharFormat(const CHARFORMAT& format) {
    const CHARFORMAT merged = Merge(m_styles.empty() ? CHARFORMAT{} : m_styles.front(), format);
    if (m_styles.empty())
        m_styles.push_back(merged);
    else
        m_styles.front() = merged;
    DefineStyle(STYLE_DEFAULT, merged);
    DefineStyle(0, merged);
    StyleLineNumbers(merged);
}

CHARFORMAT CRichEditCtrl::GetCharFormatAt(std::int32_t pos) const {
    if (!m_batch.empty() && pos >= m_batchStart &&
        pos < m_batchStart + static_cast<std::int32_t>(m_batch.size()))
        return m_styles[m_batch[static_cast<std::size_t>(pos - m_batchStart)]];
    const auto style =
        static_cast<std::size_t>(SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
    return style < m_styles.size() ? m_styles[style] : m_styles.front();
}

void CRichEditCtrl::ApplyCharFormat(std::int32_t start, std::int32_t end,
                                    const CHARFORMAT& format) {
    const std::int32_t length = GetTextLength();
    if (end < 0 || end > length) end = length;
    if (start < 0) start = 0;
    if (start >= end) return;
    if (m_batchDepth == 0) {
        ApplyDirect(start, end, format);
        return;
    }
    const bool replaces = (format.dwMask & kShownMask) == kShownMask;
    if (m_batch.empty()) {
        // The first application of a pass opens the gathered range.
        m_batchStart = start;
        m_batch.assign(static_cast<std::size_t>(end - start), 0);
        if (!replaces)
            for (std::int32_t i = start; i < end; ++i)
                m_batch[static_cast<std::size_t>(i - start)] = static_cast<unsigned char>(
                    SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(i)));
    } else if (start < m_batchStart ||
               end > m_batchStart + static_cast<std::int32_t>(m_batch.size())) {
        FlushStyles();
        ApplyDirect(start, end, format);
        return;
    }
    unsigned char* styles = m_batch.data() + (start - m_batchStart);
    const std::size_t count = static_cast<std::size_t>(end - start);
    if (replaces) {
        std::fill(styles, styles + count,
                  static_cast<unsigned char>(StyleFor(Merge(m_styles.front(), format))));
        return;
    }
    int mapped[256];
    std::fill(std::begin(mapped), std::end(mapped), -1);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char old = styles[i];
        if (mapped[old] < 0) {
            const CHARFORMAT& under = old < m_styles.size() ? m_styles[old] : m_styles.front();
            mapped[old] = StyleFor(Merge(under, format));
        }
        styles[i] = static_cast<unsigned char>(mapped[old]);
    }
}

void CRichEditCtrl::BeginStyleBatch() {
    ++m_batchDepth;
}

void CRichEditCtrl::EndStyleBatch() {
    if (m_batchDepth > 0 && --m_batchDepth == 0) FlushStyles();
}

void CRichEditCtrl::FlushStyles() {
    if (m_batch.empty()) return;
    const std::int32_t length = GetTextLength();
    const std::int32_t count =
        std::min<std::int32_t>(static_cast<std::int32_t>(m_batch.size()), length - m_batchStart);
    if (count > 0) {
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(m_batchStart));
        SendScintilla(SCI_SETSTYLINGEX, static_cast<unsigned long>(count),
                      reinterpret_cast<const char*>(m_batch.data()));
    }
    m_batch.clear();
}

void CRichEditCtrl::ApplyDirect(std::int32_t start, std::int32_t end, const CHARFORMAT& format) {
    if ((format.dwMask & kShownMask) == kShownMask) {
        const int style = StyleFor(Merge(m_styles.front(), format));
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(start));
        SendScintilla(SCI_SETSTYLING, static_cast<unsigned long>(end - start),
                      static_cast<long>(style));
        return;
    }
    // Partial formats keep what they leave out: restyle run by run of the current styles.
    std::int32_t runStart = start;
    while (runStart < end) {
        const long oldStyle = SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(runStart));
        std::int32_t runEnd = runStart + 1;
        while (runEnd < end &&
               SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(runEnd)) == oldStyle)
            ++runEnd;
        const CHARFORMAT& under = static_cast<std::size_t>(oldStyle) < m_styles.size()
                                      ? m_styles[static_cast<std::size_t>(oldStyle)]
                                      : m_styles.front();
        const int style = StyleFor(Merge(under, format));
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(runStart));
        SendScintilla(SCI_SETSTYLING, static_cast<unsigned long>(runEnd - runStart),
                      static_cast<long>(style));
        runStart = runEnd;
    }
}

void CRichEditCtrl::SetSelectionCharFormat(const CHARFORMAT& format) {
    std::int32_t start = 0, end = 0;
    GetSel(start, end);
    ApplyCharFormat(start, end, format);
}

std::int32_t CRichEditCtrl::GetTextRange(std::int32_t start, std::int32_t end, char* buffer,
                                         std::int32_t capacity) const {
    const QByteArray text = CRichEditCtrl::GetTextRange(start, end);
    const std::int32_t count =
        std::min<std::int32_t>(static_cast<std::int32_t>(text.size()), capacity - 1);
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(count));
    buffer[count] = '\0';
    return count;
}

void CRichEditCtrl::RedrawNow() {
    viewport()->repaint();
}

void CRichEditCtrl::SetWordWrap(bool on) {
    setWrapMode(on ? WrapWord : WrapNone);
    FollowTextSizeForWrapping();
}
