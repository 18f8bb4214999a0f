#include "editor/quill_doc.h"

#include "editor/file_save.h"
#include "editor/new_doc_dlg.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"

#include <QApplication>
#include <QDir>
#include <QFile>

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
    TellOfUnfinishedSaves(path);
    return true;
}

void CQuillDoc::TellOfUnfinishedSaves(const QString& path) {
    // A save cut short by a crash leaves its new text beside the file or in the cache;
    // the user is the one to judge it, so it is named, never taken or removed.
    QStringList copies;
    for (const std::string& copy : FindSaveLeftovers(QFile::encodeName(path).toStdString()))
        copies << QFile::decodeName(QByteArray::fromStdString(copy));
    if (copies.isEmpty()) return;
    DocMessageBox(QStringLiteral("上次保存 %1 时没有完成。那次要保存的内容留在：\n%2\n"
                                 "请查看；不再需要时可以删除。")
                      .arg(path, copies.join('\n')));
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

namespace {
constexpr int kUtf8Choice = 0;
constexpr int kGbkChoice = 1;

int ChoiceOf(SourceEncoding encoding) {
    return encoding == SourceEncoding::Gb18030 || encoding == SourceEncoding::Latin1Gbk
               ? kGbkChoice
               : kUtf8Choice;
}
} // namespace

SaveEncodingChoice CQuillDoc::SaveEncodings() const {
    const CQuillView* view = GetQuillView();
    return {{QStringLiteral("UTF-8"), QStringLiteral("GBK")},
            view ? ChoiceOf(view->m_encoding) : kUtf8Choice};
}

bool CQuillDoc::ChooseSaveEncoding(int index) {
    CQuillView* view = GetQuillView();
    if (!view || index == ChoiceOf(view->m_encoding)) return true; // the file's own stays
    if (index != kGbkChoice) {
        view->m_encoding = SourceEncoding::Utf8;
        return true;
    }
    CRichEditCtrl& edit = view->GetRichEditCtrl();
    const QByteArray text = edit.StreamOut();
    const qsizetype beyond = FirstBeyondGbk(text);
    if (beyond >= 0) {
        const qsizetype length = (static_cast<unsigned char>(text[beyond]) >= 0xF0)   ? 4
                                 : (static_cast<unsigned char>(text[beyond]) >= 0xE0) ? 3
                                                                                      : 2;
        const std::int32_t line = edit.LineFromChar(static_cast<std::int32_t>(beyond));
        DocMessageBox(QStringLiteral("无法按 GBK 保存：第 %1 行的字符“%2”GBK 编码中没有。\n"
                                     "请删去或换掉这样的字符，或者选择 UTF-8 编码保存。")
                          .arg(line + 1)
                          .arg(QString::fromUtf8(text.mid(beyond, length))));
        return false;
    }
    view->m_encoding = SourceEncoding::Gb18030;
    return true;
}

void CQuillDoc::OnSaveComplete() {
    m_strLastTitle = GetTitle();
}
