// A build file that scrolls the editor with a raw message and includes the view.
#include "editor/quill_view.h"

void Scroll(CRichEditCtrl& edit) {
    edit.SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 0UL);
}
