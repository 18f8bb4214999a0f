#include "platform/rich_edit.h"

CRichEditCtrl::CRichEditCtrl(QWidget* parent) : QsciScintilla(parent) {
    setEolMode(EolMac);
}

CRichEditCtrl::~CRichEditCtrl() = default;
