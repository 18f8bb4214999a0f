// What a double-click on an output line does (error-line navigation).
#include "build/core/error_line.h"
#include "build/error_navigation.h"
#include "build/output_bar.h"
#include "editor/quill_view.h"

#include <QTextBlock>

void CLogEdit::OnLButtonDblClk() {
    // The first click of the double-click has put the caret on the clicked character.
    const int clicked = textCursor().selectionStart();
    const QByteArray line = document()->findBlock(clicked).text().toUtf8();
    const auto messageLine = build::MessageLine(std::string_view(line.constData(), line.size()));
    if (!messageLine) return;
    CQuillView* view = ViewForOutputEdit(this);
    if (!view) return;
    GoToMessageLine(*view, *messageLine);
    view->GetRichEditCtrl().setFocus();
}
