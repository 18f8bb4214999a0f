#include "platform/rich_edit_marker.h"

#include "platform/rich_edit.h"

void DefineMarker(CRichEditCtrl& edit, int marker, long symbol, long fore, long back) {
    const auto number = static_cast<unsigned long>(marker);
    edit.SendScintilla(QsciScintillaBase::SCI_MARKERDEFINE, number, symbol);
    edit.SendScintilla(QsciScintillaBase::SCI_MARKERSETFORE, number, fore);
    edit.SendScintilla(QsciScintillaBase::SCI_MARKERSETBACK, number, back);
}

void SetSymbolMargin(CRichEditCtrl& edit, int margin, unsigned long mask) {
    const auto number = static_cast<unsigned long>(margin);
    edit.SendScintilla(QsciScintillaBase::SCI_SETMARGINTYPEN, number,
                       static_cast<long>(QsciScintillaBase::SC_MARGIN_SYMBOL));
    edit.SendScintilla(QsciScintillaBase::SCI_SETMARGINMASKN, number, static_cast<long>(mask));
}
