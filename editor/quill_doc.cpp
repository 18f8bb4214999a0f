#include "editor/quill_doc.h"

#include "editor/disk_change_question.h"
#include "editor/file_save.h"
#include "editor/new_doc_dlg.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QWidget>

namespace {

// Tells the document when the window holding its view becomes active again.
class CActivationFilter : public QObject {
public:
    explicit CActivationFilter(CQuillDoc* doc) : m_pDoc(doc) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            CQuillView* view = m_pDoc->GetQuillView();
            QWidget* widget = view ? view->GetWidget() : nullptr;
            if (widget && widget->window() == watched) m_pDoc->OnActivateWindow();
        }
        return false;
    }

private:
    CQuillDoc* m_pDoc;
};

} // namespace

CQuillDoc::CQuillDoc() {
    if (qApp) {
        m_activationFilter = std::make_unique<CActivationFilter>(this);
        qApp->installEventFilter(m_activationFilter.get());
    }
}

CQuillDoc::~CQuillDoc() = default;

FileStamp CQuillDoc::StampOfPath() const {
    return StampOfFile(QFile::encodeName(m_strPathName).toStdString());
}

CQuillView* CQuillDoc::GetQuillView() const {
    // Null when no view is attached or it is of another class, so callers test the result.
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
    m_diskStamp = m_ignoredStamp = FileStamp();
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
    // taken before the read: a change during it shows as a change afterwards
    const FileStamp stamp = StampOfFile(QFile::encodeName(path).toStdString());
    if (!view->LoadFile(path, &error)) {
        DocMessageBox(error);
        return false;
    }
    m_diskStamp = stamp;
    m_ignoredStamp = FileStamp();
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
    if (!CheckDiskBeforeSave(path)) return false;
    if (!view->ChooseEncodingForSave(path)) return false; // the document stays modified
    QString error;
    m_bAskingAboutDisk = true; // the window's activation during the save asks nothing
    const bool saved = view->SaveFile(path, &error);
    m_bAskingAboutDisk = false;
    // Whatever the file is now, this save made it so (a failed write in place puts the old
    // bytes back, with a new time): it is no other program's change.
    if (saved || path == m_strPathName) {
        m_diskStamp = StampOfFile(QFile::encodeName(path).toStdString());
        m_ignoredStamp = FileStamp();
    }
    if (!saved) {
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

bool CQuillDoc::CheckDiskBeforeSave(const QString& path) {
    // Only the file that was read: a Save As to another name has nothing to compare with.
    if (m_strPathName.isEmpty() || path != m_strPathName || !m_diskStamp.exists) return true;
    const FileStamp now = StampOfPath();
    if (!now.exists || now == m_diskStamp) return true;
    m_bAskingAboutDisk = true;
    const DiskChangeAnswer answer = AskSaveOverDiskChange(path);
    m_bAskingAboutDisk = false;
    switch (answer) {
    case DiskChangeAnswer::Overwrite:
        return true;
    case DiskChangeAnswer::Reload:
        ReloadFromDisk();
        return false;
    default:
        return false; // nothing written; the document stays modified
    }
}

bool CQuillDoc::ReloadFromDisk() {
    CQuillView* view = GetQuillView();
    if (!view) return false;
    const FileStamp stamp = StampOfPath();
    QString error;
    if (!view->LoadFile(m_strPathName, &error)) {
        DocMessageBox(error);
        return false;
    }
    m_diskStamp = stamp;
    m_ignoredStamp = FileStamp();
    SetModifiedFlag(false);
    return true;
}

void CQuillDoc::OnActivateWindow() {
    if (m_bAskingAboutDisk || m_strPathName.isEmpty() || !m_diskStamp.exists) return;
    const FileStamp now = StampOfPath();
    if (!now.exists || now == m_diskStamp || now == m_ignoredStamp) return;
    m_bAskingAboutDisk = true;
    const DiskChangeAnswer answer = AskReloadAfterDiskChange(m_strPathName, IsModified());
    m_bAskingAboutDisk = false;
    if (answer == DiskChangeAnswer::Reload)
        ReloadFromDisk();
    else
        m_ignoredStamp = now;
}

void CQuillDoc::OnSaveComplete() {
    m_strLastTitle = GetTitle();
}
