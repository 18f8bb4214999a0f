/*
 * Turns the build code's requests into calls on the frame, its active view, that view's document
 * and the output bar. Only the frame reference is kept; View and Document look up the rest on each
 * call, so either can be null at any time. Queries then answer with a neutral value such as false,
 * 0 or an empty string, and commands do nothing. Messages and the build state go straight to the
 * frame and need no view.
 */
#include "app/frame_build_context.h"

#include "app/main_frame.h"
#include "build/output_bar.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/win_app.h"

CQuillView* CFrameBuildContext::View() const {
    // The cast gives null both when no view is active and when the active one is of another class,
    // so callers need one test for both.
    return dynamic_cast<CQuillView*>(m_frame.GetActiveView());
}

CQuillDoc* CFrameBuildContext::Document() const {
    CQuillView* view = View();
    return view ? view->GetDocument() : nullptr;
}

QString CFrameBuildContext::PathName() const {
    const CQuillDoc* doc = Document();
    return doc ? doc->GetPathName() : QString();
}

bool CFrameBuildContext::IsModified() const {
    const CQuillDoc* doc = Document();
    return doc && doc->IsModified();
}

bool CFrameBuildContext::Save() {
    CQuillDoc* doc = Document();
    // Writes to the path the document already has. False covers a missing document as well as a
    // save that did not succeed.
    return doc && doc->OnSaveDocument(doc->GetPathName());
}

bool CFrameBuildContext::FreshlyOpened() const {
    const CQuillDoc* doc = Document();
    return doc && doc->m_bFreshOpen;
}

bool CFrameBuildContext::SavedSinceBuild() const {
    const CQuillView* view = View();
    return view && view->m_bSavedSinceBuild;
}

void CFrameBuildContext::BuildStarted(bool runAfterBuild) {
    if (CQuillView* view = View()) {
        // Both flags belong to the view, not to this object, so they are kept per view.
        // SavedSinceBuild reads the first one back and answers false until other code sets it
        // again.
        view->m_bSavedSinceBuild = false;
        view->m_bRunAfterBuild = runAfterBuild;
    }
}

bool CFrameBuildContext::OpenFile(const QString& path) {
    CWinApp* app = AfxGetApp();
    return app && app->OpenDocumentFile(path, true);
}

int CFrameBuildContext::LineShift() const {
    const CQuillView* view = View();
    return view ? view->m_lineShift : 0;
}

void CFrameBuildContext::ResetLineShift() {
    if (CQuillView* view = View()) view->m_lineShift = 0;
}

void CFrameBuildContext::MarkCompiledLines() {
    // CurrentLineOf asks this same tracker, which belongs to the view's editor. If another view
    // becomes active between the two calls, the question goes to a different tracker.
    if (CQuillView* view = View()) view->GetRichEditCtrl().LineTracker().Take();
}

int CFrameBuildContext::CurrentLineOf(int compiledLine) const {
    CQuillView* view = View();
    // With no view there is nothing to translate with, so the compiled line comes back unchanged:
    // 12 stays 12.
    return view ? view->GetRichEditCtrl().LineTracker().CurrentLine(compiledLine) : compiledLine;
}

int CFrameBuildContext::FirstVisibleLine() const {
    CQuillView* view = View();
    return view ? view->GetRichEditCtrl().GetFirstVisibleLine() : 0;
}

void CFrameBuildContext::SetFirstVisibleLine(int line) {
    if (CQuillView* view = View()) view->GetRichEditCtrl().SetFirstVisibleLine(line);
}

void CFrameBuildContext::SelectLines(int fromLine, int toLine) {
    if (CQuillView* view = View()) {
        CRichEditCtrl& edit = view->GetRichEditCtrl();
        edit.SetSel(edit.LineIndex(fromLine), edit.LineIndex(toLine));
    }
}

void CFrameBuildContext::Focus() {
    if (CQuillView* view = View()) view->GetRichEditCtrl().setFocus();
}

QString CFrameBuildContext::OutputText() const {
    // Both the bar and the edit inside it may be null, so each is tested before use.
    const CLogEdit* edit = m_frame.m_wndLogBar ? m_frame.m_wndLogBar->m_wndEdit : nullptr;
    return edit ? edit->GetWindowText() : QString();
}

void CFrameBuildContext::SetOutputText(const QString& text) {
    if (CLogEdit* edit = m_frame.m_wndLogBar ? m_frame.m_wndLogBar->m_wndEdit : nullptr)
        edit->SetWindowText(text);
}

void CFrameBuildContext::SetBuildState(const QString& state) {
    m_frame.SetBusyPrompt(state);
}

int CFrameBuildContext::CaretLine() const {
    CQuillView* view = View();
    // As with a Windows edit control, -1 in place of a character index asks for the caret's line.
    return view ? view->GetRichEditCtrl().LineFromChar(-1) : 0;
}

void CFrameBuildContext::SetMessageMarks(const std::vector<MessageMark>& marks) {
    CQuillView* view = View();
    if (!view) return;
    std::vector<ErrorMark> editorMarks;
    editorMarks.reserve(marks.size());
    // Converts the build side's marks to the editor's own type, keeping the compiled line and the
    // error flag. An empty list is passed on too, not skipped.
    for (const MessageMark& mark : marks) editorMarks.push_back({mark.compiledLine, mark.error});
    view->GetRichEditCtrl().ErrorMarks().Set(std::move(editorMarks));
}

void CFrameBuildContext::ShowMessage(const QString& text) {
    m_frame.SetMessageText(text);
}

void CFrameBuildContext::HighlightOutputLine(int line) {
    if (CLogEdit* edit = m_frame.m_wndLogBar ? m_frame.m_wndLogBar->m_wndEdit : nullptr)
        edit->HighlightLine(line);
}
