#include "editor/quill_doc.h"

#include "editor/new_doc_dlg.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"

#include <QApplication>
#include <QDir>

CQuillView* CQuillDoc::GetQuillView() const {
    return dynamic_cast<CQuillView*>(m_pView);
}

QString CQuillDoc::TemplatePath(int type) {
    const char* name = type == 1 ? "regular.tpl" : "simple.tpl";
    return QDir(g_appDirectory).filePath(QString::fromLatin1(name));
}

bool CQuillDoc::OnNewDocument() {
    CNewDocDlg dialog(QApplication::activeWindow());
    dialog.m_nType = 0;
    if (dialog.DoModal() != QDialog::Accepted) {
        SetTitle(m_strLastTitle);
        return false;
    }
    m_strPathName.clear();
    SetTitle(UntitledTitle());
    CQuillView* view = GetQuillView();
    if (view) {
        view->SetWindowText(QByteArray());
        if (dialog.m_nType != 0) {
            const QString path = TemplatePath(dialog.m_nType);
            QString error;
            if (!view->LoadFile(path, &error)) DocMessageBox(error);
            view->m_encoding = SourceEncoding::Utf8; // new files are UTF-8, whatever the template
        }
    }
    SetModifiedFlag(false);
    m_strLastTitle = GetTitle();
    return true;
}

bool CQuillDoc::OnOpenDocument(const QString& path) {
    CQuillView* view = GetQuillView();
    if (!view) return false;
    QString error;
    if (!view->LoadFile(path, &error)) {
        DocMessageBox(error);
        return false;
    }
    SetModifiedFlag(false);
    SetPathName(path, true);
    m_bFreshOpen = true;
    m_strLastTitle = GetTitle();
    return true;
}

bool CQuillDoc::OnSaveDocument(const QString& path) {
    CQuillView* view = GetQuillView();
    if (!view) return false;
    if (!view->ChooseEncodingForSave(path)) return false; // the document stays modified
    QString error;
    if (!view->SaveFile(path, &error)) {
        DocMessageBox(error);
        return false;
    }
    SetModifiedFlag(false);
    m_bFreshOpen = false;
    view->m_bSavedSinceBuild = true;
    return true;
}

void CQuillDoc::OnSaveComplete() {
    m_strLastTitle = GetTitle();
}
