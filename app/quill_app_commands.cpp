// The application's commands: New, Open, the recent files, Exit and About.
#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "app/quill_app.h"
#include "build/build_commands.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/standard_ids.h"

#include <QFileInfo>

using namespace afx_ids;

namespace {
void OnAppExitCommand() {
    if (CQuillApp* app = QuillApp())
        if (CMainFrame* frame = app->GetMainFrame()) frame->close();
}
} // namespace

bool CQuillApp::OnCmdMsg(unsigned id, CCmdUI* ui) {
    if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) {
        if (ui)
            OnUpdateFileMruFile(ui);
        else
            OnFileMruFile(id);
        return true;
    }
    switch (id) {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_APP_ABOUT:
    case ID_APP_EXIT:
        break;
    default:
        return false;
    }
    if (ui) {
        ui->Enable(true);
        return true;
    }
    if (id == ID_FILE_NEW) OnFileNew();
    if (id == ID_FILE_OPEN) OnFileOpen();
    if (id == ID_APP_ABOUT) OnAppAbout();
    if (id == ID_APP_EXIT) OnAppExitCommand();
    return true;
}

void CQuillApp::OnAppAbout() {
    CAboutDlg dialog(GetMainFrame());
    dialog.DoModal();
}

void CQuillApp::OnFileNew() {
    if (m_pDocTemplate) m_pDocTemplate->OpenDocumentFile(QString());
}

// A modified document is offered for saving before the file is asked for.
void CQuillApp::OnFileOpen() {
    CDocument* current = m_pDocTemplate ? m_pDocTemplate->GetDocument() : nullptr;
    if (current && m_pDocTemplate->GetFrame() && !current->SaveModified()) return;
    const QString path = DocPromptFileName(true);
    if (!path.isEmpty()) OpenDocumentFile(path, false);
}

bool CQuillApp::OpenDocumentFile(const QString& path, bool askToSave) {
    if (!m_pDocTemplate || path.isEmpty()) return false;
    // The one document already shows this file: nothing to open.
    if (CDocument* current = m_pDocTemplate->GetDocument();
        current && m_pDocTemplate->GetFrame() &&
        current->GetPathName() == QFileInfo(path).absoluteFilePath())
        return true;
    if (!m_pDocTemplate->OpenDocumentFile(path, askToSave)) return false;
    if (CMainFrame* frame = GetMainFrame(); frame && frame->BuildCommands())
        frame->BuildCommands()->DocumentOpened();
    return true;
}

void CQuillApp::OnFileMruFile(unsigned id) {
    const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (index < 0 || index >= m_recentFiles.size()) return;
    const QString path = m_recentFiles[index];
    // An entry whose file has gone is dropped; a cancelled save prompt keeps it.
    if (!OpenDocumentFile(path) && !QFileInfo(path).isReadable()) m_recentFiles.removeAll(path);
}

void CQuillApp::OnUpdateFileMruFile(CCmdUI* ui) {
    const int index = static_cast<int>(ui->m_nID - ID_FILE_MRU_FILE1);
    ui->Enable(index >= 0 && index < m_recentFiles.size());
}
