#pragma once
// The rich-edit layer: the editor widget, QScintilla underneath, seen through the
// operations a rich-edit control offers (selection, lines, streaming, undo, change
// notification, character formats). Text is UTF-8 with a single CR line break, so one
// byte is one position.

#include <Qsci/qsciscintilla.h>

class CRichEditCtrl : public QsciScintilla {
    Q_OBJECT
public:
    explicit CRichEditCtrl(QWidget* parent = nullptr);
    ~CRichEditCtrl() override;
};
