#include "build/error_navigation.h"

#include "app/main_frame.h"
#include "build/core/error_line.h"
#include "build/output_bar.h"
#include "editor/quill_view.h"

#include <algorithm>

void GoToMessageLine(CQuillView& view, int messageLine) {
    CRichEditCtrl& edit = view.GetRichEditCtrl();
    // Rows on screen and source lines differ with word wrap; the scroll counts source lines.
    const long firstRow = edit.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const int firstLine = static_cast<int>(edit.SendScintilla(
        QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(firstRow)));
    const build::NavigationRequest request =
        build::NavigationFor(messageLine, view.m_lineShift, firstLine);
    const long topLine = std::max(0L, static_cast<long>(firstLine) + request.scrollBy);
    const long topRow = edit.SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                           static_cast<unsigned long>(topLine));
    edit.SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE,
                       static_cast<unsigned long>(topRow));
    edit.SetSel(edit.LineIndex(request.selectFromLine), edit.LineIndex(request.selectToLine));
}

CQuillView* ViewForOutputEdit(const CLogEdit* edit) {
    for (const QWidget* widget = edit; widget; widget = widget->parentWidget())
        if (auto* frame = dynamic_cast<const CMainFrame*>(widget))
            return dynamic_cast<CQuillView*>(frame->GetActiveView());
    return nullptr;
}
