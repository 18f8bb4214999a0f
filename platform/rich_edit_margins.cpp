// The editor's left margin: line numbers in the editor's face and size, greyed, in a
// margin as wide as the largest line number needs.
#include "platform/rich_edit.h"

#include <QByteArray>
#include <algorithm>

namespace {
constexpr int kNumberMargin = 0;
constexpr long kNumberGrey = 0x808080; // 0x00BBGGRR
constexpr long kNumberBack = 0xF0F0F0; // a light grey behind the numbers
constexpr int kMinimumDigits = 2;      // short files keep a steady margin
const char* const kDigitSample = "9";

int DigitsOf(int number) {
    int digits = 1;
    for (; number >= 10; number /= 10) ++digits;
    return digits;
}
} // namespace

void CRichEditCtrl::ShowLineNumbers(bool on) {
    m_bLineNumbers = on;
    SendScintilla(SCI_SETMARGINTYPEN, static_cast<unsigned long>(kNumberMargin),
                  static_cast<long>(SC_MARGIN_NUMBER));
    m_lineNumberDigits = 0; // forces the width to be worked out afresh
    FitLineNumberMargin();
}

std::int32_t CRichEditCtrl::LineNumberMarginWidth() const {
    return SendScintilla(SCI_GETMARGINWIDTHN, static_cast<unsigned long>(kNumberMargin));
}

// The numbers take the default format's face and size, so that they line up with the text.
void CRichEditCtrl::StyleLineNumbers(const CHARFORMAT& format) {
    DefineStyle(STYLE_LINENUMBER, format);
    SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_LINENUMBER), kNumberGrey);
    SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_LINENUMBER), kNumberBack);
    m_lineNumberDigits = 0;
    FitLineNumberMargin();
}

void CRichEditCtrl::FitLineNumberMargin() {
    if (!m_bLineNumbers) {
        SendScintilla(SCI_SETMARGINWIDTHN, static_cast<unsigned long>(kNumberMargin), 0L);
        return;
    }
    const int digits = std::max(kMinimumDigits, DigitsOf(GetLineCount()));
    if (digits == m_lineNumberDigits) return;
    m_lineNumberDigits = digits;
    const QByteArray sample = QByteArray(kDigitSample).repeated(digits + 1); // one for padding
    const long width = SendScintilla(SCI_TEXTWIDTH, static_cast<unsigned long>(STYLE_LINENUMBER),
                                     sample.constData());
    SendScintilla(SCI_SETMARGINWIDTHN, static_cast<unsigned long>(kNumberMargin), width);
}
