// Moving about the text by line: Go to line.
#include "editor/goto_line_dlg.h"
#include "editor/quill_view.h"

#include <algorithm>

namespace {
// Counted in rows, not pixels. GoToLine hands it to ScrollLineToRow.
constexpr int kRowsAboveTarget = 3; // the target shows as the fourth visible row

std::optional<int> AskLine(QWidget* parent, int lineCount, int current) {
    CGoToLineDlg dialog(lineCount, current, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Line();
}
} // namespace

void CQuillView::OnEditGoToLine() {
    CRichEditCtrl& edit = GetRichEditCtrl();
    const int lineCount = edit.GetLineCount();
    const int current = edit.LineFromChar(-1) + 1;
    const std::optional<int> line =
        m_askLine ? m_askLine(lineCount, current) : AskLine(&edit, lineCount, current);
    if (!line) return;
    // The dialog counts lines from 1 and the control from 0, so an answer of 12 goes on as 11.
    GoToLine(*line - 1);
    edit.setFocus();
}

void CQuillView::GoToLine(int line) {
    CRichEditCtrl& edit = GetRichEditCtrl();
    // A number out of range lands on the nearest end: with 40 lines, 100 becomes 39 and -5 becomes
    // 0. The clamp needs a line count of at least 1.
    line = std::clamp(line, 0, edit.GetLineCount() - 1);
    edit.ScrollLineToRow(line, kRowsAboveTarget);
    const std::int32_t start = edit.LineIndex(line);
    edit.SetSelQuiet(start, start);
}
