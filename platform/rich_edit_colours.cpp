// The editor's own colours: white paper and black text, as the colouring's tables were
// chosen for, with light margins, a black caret and a light selection. None of them is
// taken from the desktop's palette, so a dark desktop theme still gives a light editor
// that looks whole (QScintilla itself follows the palette, and does so again whenever it
// changes).
#include "platform/rich_edit.h"

#include <QEvent>

namespace {
// 0x00BBGGRR, as Scintilla takes them.
constexpr long kPaper = 0xFFFFFF;
constexpr long kInk = 0x000000;
constexpr long kMarginBack = 0xF0F0F0; // the same light grey behind numbers and marks
constexpr long kMarginInk = 0x808080;
constexpr long kSelectionBack = 0xFFD7AD; // a light blue the colours stay readable on
constexpr long kCaretLineBack = 0xFFF6EC; // a faint blue, for when the line is shown
} // namespace

void CRichEditCtrl::PaintOwnColours() {
    auto send = [this](unsigned msg, unsigned long a, long b) { SendScintilla(msg, a, b); };
    const auto style = [](int s) { return static_cast<unsigned long>(s); };
    send(SCI_STYLESETBACK, style(STYLE_DEFAULT), kPaper);
    send(SCI_STYLESETFORE, style(STYLE_DEFAULT), kInk);
    // Every style in use stands on the same paper.
    for (std::size_t i = 0; i < m_styles.size(); ++i)
        if (static_cast<int>(i) < STYLE_DEFAULT || static_cast<int>(i) > STYLE_LASTPREDEFINED)
            send(SCI_STYLESETBACK, static_cast<unsigned long>(i), kPaper);
    // The number margin and the mark margin are both painted in the line-number style.
    send(SCI_STYLESETBACK, style(STYLE_LINENUMBER), kMarginBack);
    send(SCI_STYLESETFORE, style(STYLE_LINENUMBER), kMarginInk);
    send(SCI_SETCARETFORE, static_cast<unsigned long>(kInk), 0L);
    send(SCI_SETSELBACK, 1UL, kSelectionBack);
    send(SCI_SETSELFORE, 0UL, 0L); // selected text keeps its colouring
    send(SCI_SETCARETLINEBACK, static_cast<unsigned long>(kCaretLineBack), 0L);
    send(SCI_SETWHITESPACEBACK, 0UL, kPaper);
    viewport()->update();
}

void CRichEditCtrl::changeEvent(QEvent* event) {
    QsciScintilla::changeEvent(event);
    // QScintilla has just laid the new palette over the editor: put its own colours back.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        PaintOwnColours();
}
