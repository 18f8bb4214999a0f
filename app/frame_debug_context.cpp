#include "app/frame_debug_context.h"

#include "app/main_frame.h"
#include "build/output_bar.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"

#include <QScrollBar>

CQuillView* CFrameDebugContext::View() const {
    return dynamic_cast<CQuillView*>(m_frame.GetActiveView());
}

QString CFrameDebugContext::SourcePath() const {
    CQuillView* view = View();
    const CQuillDoc* doc = view ? view->GetDocument() : nullptr;
    return doc ? doc->GetPathName() : QString();
}

std::vector<int> CFrameDebugContext::BreakpointLines() const {
    std::vector<int> lines;
    if (CQuillView* view = View())
        for (const std::int32_t line : view->GetRichEditCtrl().DebugMarks().Breakpoints())
            lines.push_back(line + 1);
    return lines;
}

void CFrameDebugContext::SetBreakpointLines(const std::vector<int>& lines) {
    CQuillView* view = View();
    if (!view) return;
    std::vector<std::int32_t> marks;
    for (const int line : lines) marks.push_back(line - 1);
    view->GetRichEditCtrl().DebugMarks().SetBreakpoints(marks);
}

void CFrameDebugContext::SetUnverifiedLines(const std::vector<int>& lines) {
    CQuillView* view = View();
    if (!view) return;
    std::vector<std::int32_t> marks;
    for (const int line : lines) marks.push_back(line - 1);
    view->GetRichEditCtrl().DebugMarks().SetUnverified(marks);
}

void CFrameDebugContext::ToggleBreakpoint(int line) {
    if (CQuillView* view = View()) view->GetRichEditCtrl().DebugMarks().Toggle(line - 1);
}

int CFrameDebugContext::CaretLine() const {
    CQuillView* view = View();
    return view ? view->GetRichEditCtrl().LineFromChar(-1) + 1 : 0;
}

void CFrameDebugContext::ShowCurrentLine(int line) {
    if (CQuillView* view = View()) view->GetRichEditCtrl().DebugMarks().SetCurrentLine(line - 1);
}

std::uint64_t CFrameDebugContext::ChangeCount() const {
    CQuillView* view = View();
    return view ? view->GetRichEditCtrl().ChangeCount() : 0;
}

void CFrameDebugContext::SetHoverReports(bool on) {
    if (CQuillView* view = View()) view->GetRichEditCtrl().SetHoverReports(on);
}

void CFrameDebugContext::AppendOutputLine(const QString& line) {
    if (CLogEdit* edit = m_frame.m_wndLogBar ? m_frame.m_wndLogBar->m_wndEdit : nullptr) {
        edit->appendPlainText(line);
        // The news of the session is the last line, and is shown.
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    }
}

void CFrameDebugContext::SetDebugState(const QString& state) {
    if (state == m_state) return;
    m_state = state;
    m_frame.SetBusyPrompt(state);
}
