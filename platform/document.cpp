#include "platform/document.h"

#include "platform/dialog_frame.h"

#include "platform/file_dialog.h"
#include "platform/standard_ids.h"
#include "platform/win_app.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
const char kSourceFilter[] = "ASM(*.asm)";
const char kDefaultExtension[] = "asm";
} // namespace

DocumentPrompts& TheDocumentPrompts() {
    static DocumentPrompts prompts;
    return prompts;
}

PromptAnswer DocMessageBox(const QString& text, PromptButtons buttons) {
    if (TheDocumentPrompts().messageBox) return TheDocumentPrompts().messageBox(text, buttons);
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    SetDialogFrame(&box);
    if (buttons == PromptButtons::YesNoCancel) {
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    } else if (buttons == PromptButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    default:
        return PromptAnswer::Ok;
    }
}

QString DocPromptFileName(bool open, const QString& suggestedName, SaveEncodingChoice* encoding) {
    if (open) encoding = nullptr;
    if (TheDocumentPrompts().fileName) {
        QString path = TheDocumentPrompts().fileName(open, suggestedName);
        if (encoding && !path.isEmpty() && TheDocumentPrompts().saveEncoding)
            encoding->index = TheDocumentPrompts().saveEncoding(*encoding);
        return path;
    }
    QFileDialog dialog(QApplication::activeWindow());
    PrepareFileDialog(dialog);
    dialog.setNameFilter(QString::fromLatin1(kSourceFilter));
    dialog.setDefaultSuffix(QString::fromLatin1(kDefaultExtension));
    if (open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setWindowTitle(QStringLiteral("打开"));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setWindowTitle(QStringLiteral("另存为"));
        dialog.selectFile(suggestedName);
    }
    QComboBox* encodings = encoding ? AddFileDialogChoice(dialog, QStringLiteral("编码(&E):"),
                                                          encoding->names, encoding->index)
                                    : nullptr;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    if (encodings) encoding->index = encodings->currentIndex();
    return dialog.selectedFiles().constFirst();
}

QString CDocument::UntitledTitle() {
    return QStringLiteral("无标题");
}

// The title is left alone here, because CSingleDocTemplate sets the default one before this call.
bool CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    // Cleared after DeleteContents, so an override that marks the document modified while emptying
    // it has no lasting effect.
    SetModifiedFlag(false);
    return true;
}

// The path is not stored here: CSingleDocTemplate calls SetPathName after a successful open if the
// stored path differs.
bool CDocument::OnOpenDocument(const QString& path) {
    (void)path;
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const QString& path) {
    (void)path;
    SetModifiedFlag(false);
    return true;
}

void CDocument::SetPathName(const QString& path, bool addToRecentList) {
    // Kept absolute, so later saves do not depend on the working directory and CSingleDocTemplate
    // can compare it with an absolute path.
    m_strPathName = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(path).fileName());
    if (addToRecentList && AfxGetApp()) AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::SetTitle(const QString& title) {
    m_strTitle = title;
}

bool CDocument::SaveModified() {
    if (!IsModified()) return true;
    const QString name = m_strPathName.isEmpty() ? m_strTitle : m_strPathName;
    switch (DocMessageBox(QStringLiteral("是否保存对 %1 的修改？").arg(name),
                          PromptButtons::YesNoCancel)) {
    case PromptAnswer::Cancel:
        return false;
    case PromptAnswer::Yes:
        // A cancelled file dialog or a failed save also returns false, so the caller does not go
        // on and drop the changes.
        return DoFileSave();
    default:
        return true;
    }
}

bool CDocument::DoFileSave() {
    const QFileInfo info(m_strPathName);
    const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // An existing file needs both isWritable and at least one write bit; the bit test matters for
    // a superuser, for whom a file of mode 0444 can still count as writable. Without them, or
    // without a path, the user is asked for a name. A path whose file has vanished is saved to
    // directly.
    if (m_strPathName.isEmpty() ||
        (info.exists() && (!info.isWritable() || !(info.permissions() & writeBits))))
        return DoSave(QString());
    return DoSave(m_strPathName);
}

bool CDocument::DoSave(const QString& pathIn, bool replace) {
    QString path = pathIn;
    if (path.isEmpty()) {
        QString suggested = m_strPathName.isEmpty() ? m_strTitle : m_strPathName;
        if (m_strPathName.isEmpty() && QFileInfo(suggested).suffix().isEmpty())
            suggested += QStringLiteral(".asm");
        SaveEncodingChoice encoding = SaveEncodings();
        path = DocPromptFileName(false, suggested, encoding.names.isEmpty() ? nullptr : &encoding);
        if (path.isEmpty()) return false;
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".asm");
        if (!encoding.names.isEmpty() && !ChooseSaveEncoding(encoding.index)) return false;
    }
    if (!OnSaveDocument(path)) return false;
    if (replace) SetPathName(path, true);
    OnSaveComplete();
    return true;
}

bool CDocument::OnCmdMsg(unsigned id, CCmdUI* ui) {
    if (id != afx_ids::ID_FILE_SAVE && id != afx_ids::ID_FILE_SAVE_AS) return false;
    if (ui) {
        ui->Enable(true);
        return true;
    }
    if (id == afx_ids::ID_FILE_SAVE)
        DoFileSave();
    else
        DoSave(QString());
    return true;
}
