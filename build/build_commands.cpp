#include "build/build_commands.h"

#include "app/main_frame.h"
#include "build/build_ids.h"
#include "build/core/build_text.h"
#include "build/output_bar.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"
#include "platform/document.h"
#include "platform/shell_execute.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

using namespace build_ids;

namespace {

const CommandEntry<CBuildCommands> kBuildCommands[] = {
    {ID_BUILD_COMPILE, &CBuildCommands::OnBuildCompile, &CBuildCommands::OnUpdateBuildCompile},
    {ID_BUILD_LINK, &CBuildCommands::OnBuildLink, &CBuildCommands::OnUpdateBuildLink},
    {ID_BUILD_RUN, &CBuildCommands::OnBuildRun, &CBuildCommands::OnUpdateBuildRun},
    {ID_BUILD_ALL, &CBuildCommands::OnBuildAll, &CBuildCommands::OnUpdateBuildAll},
    {ID_BUILD_BUILD, &CBuildCommands::OnBuildBuild, &CBuildCommands::OnUpdateBuildBuild},
};

// The rebuild question: Yes and No with the warning icon. Tests answer it through the
// document prompts.
bool AskRebuild() {
    if (TheDocumentPrompts().messageBox)
        return TheDocumentPrompts().messageBox(QString::fromUtf8(CBuildCommands::kRebuildQuestion),
                                               PromptButtons::YesNo) == PromptAnswer::Yes;
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QString::fromUtf8(CBuildCommands::kRebuildQuestion),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    return box.exec() == QMessageBox::Yes;
}

std::string Std(const QString& text) {
    return text.toStdString();
}

} // namespace

CLogEdit* OutputEditFor(CQuillView* view) {
    QWidget* widget = view ? view->GetWidget() : nullptr;
    for (; widget; widget = widget->parentWidget())
        if (auto* frame = dynamic_cast<CMainFrame*>(widget))
            return frame->m_wndLogBar ? frame->m_wndLogBar->m_wndEdit : nullptr;
    return nullptr;
}

CBuildCommands::CBuildCommands(CQuillView* view) : m_view(view) {}

CBuildCommands::~CBuildCommands() {
    m_workers.StopAndJoin();
}

bool CBuildCommands::OnCmdMsg(unsigned id, CCmdUI* ui) {
    return DispatchCommand(this, kBuildCommands, id, ui);
}

CQuillDoc* CBuildCommands::Document() const {
    return m_view->GetDocument();
}

QString CBuildCommands::DocumentPath() const {
    const CQuillDoc* doc = Document();
    return doc ? doc->GetPathName() : QString();
}

void CBuildCommands::UpdateWhenDocumentHasPath(CCmdUI* ui) {
    ui->Enable(!DocumentPath().isEmpty());
}
void CBuildCommands::OnUpdateBuildCompile(CCmdUI* ui) {
    UpdateWhenDocumentHasPath(ui);
}
void CBuildCommands::OnUpdateBuildLink(CCmdUI* ui) {
    UpdateWhenDocumentHasPath(ui);
}
void CBuildCommands::OnUpdateBuildRun(CCmdUI* ui) {
    UpdateWhenDocumentHasPath(ui);
}
void CBuildCommands::OnUpdateBuildAll(CCmdUI* ui) {
    UpdateWhenDocumentHasPath(ui);
}
void CBuildCommands::OnUpdateBuildBuild(CCmdUI* ui) {
    UpdateWhenDocumentHasPath(ui);
}

void CBuildCommands::OnBuildCompile() {
    const QString path = DocumentPath();
    if (path.isEmpty()) return;
    build::g_replaceOutput = 1;
    const build::PathParts parts = build::SplitPath(Std(path));
    // Saved whether modified or not; a failed save has been reported and ends the command.
    if (!Document()->OnSaveDocument(path)) return;
    if (!StartRelay(parts.fileName, parts.directory, false)) {
        DocMessageBox(QString::fromUtf8(kStartFailed));
        return;
    }
    m_view->m_lineShift = 0;
    m_workers.StartWait();
}

void CBuildCommands::OnBuildLink() {
    const QString path = DocumentPath();
    if (path.isEmpty()) return;
    build::g_replaceOutput = 0;
    const build::PathParts parts = build::SplitPath(build::ReplaceAll(Std(path), ".asm", ".obj"));
    if (!StartRelay(parts.fileName, parts.directory, false)) {
        DocMessageBox(QString::fromUtf8(kStartFailed));
        return;
    }
    m_workers.StartWait();
}

void CBuildCommands::RunProgram(const QString& path) {
    const build::PathParts parts = build::SplitPath(build::ReplaceAll(Std(path), ".asm", ".exe"));
    StartRelay(parts.fileName, parts.directory, true); // the result is not looked at
}

void CBuildCommands::OnBuildRun() {
    const QString path = DocumentPath();
    if (path.isEmpty()) return;
    RunProgram(path);
}

void CBuildCommands::StartSequence(const QString& path, bool runAfterBuild) {
    m_view->m_bSavedSinceBuild = false;
    m_view->m_bRunAfterBuild = runAfterBuild;
    m_workers.StartSequence(Std(path), runAfterBuild);
}

void CBuildCommands::OnBuildAll() {
    const QString path = DocumentPath();
    if (path.isEmpty()) return;
    CQuillDoc* doc = Document();
    if (doc->IsModified() && !doc->OnSaveDocument(path)) return;
    bool build = false;
    if (m_view->m_bSavedSinceBuild)
        build = AskRebuild();
    else
        build = doc->m_bFreshOpen;
    if (build)
        StartSequence(path, true);
    else
        RunProgram(path);
}

void CBuildCommands::OnBuildBuild() {
    const QString path = DocumentPath();
    if (path.isEmpty()) return;
    if (!Document()->OnSaveDocument(path)) return;
    StartSequence(path, false);
}

long CBuildCommands::OnBuildDone(unsigned long wParam, long lParam) {
    (void)wParam;
    (void)lParam;
    CLogEdit* edit = OutputEditFor(m_view);
    const QString old = edit ? edit->GetWindowText() : QString();
    QByteArray output;
    {
        std::lock_guard lock(m_view->m_outputMutex);
        const std::string expanded = build::ExpandLineFeeds(
            std::string_view(m_view->m_strOutput.constData(), m_view->m_strOutput.size()));
        m_view->m_strOutput = QByteArray(expanded.data(), static_cast<qsizetype>(expanded.size()));
        output = m_view->m_strOutput;
    }
    if (!edit) return 0;
    const QString text = QString::fromUtf8(output);
    edit->SetWindowText(build::g_replaceOutput == 1 ? text : old + text);
    return 0;
}

bool CBuildCommands::StartRelay(const std::string& argument, const std::string& directory,
                                bool shown) {
    return ShellExecute(g_appDirectory + QStringLiteral("/toolrelay"),
                        QString::fromStdString(argument), QString::fromStdString(directory),
                        shown ? ShowCommand::Show : ShowCommand::Hide);
}

std::string CBuildCommands::OutputSnapshot() {
    std::lock_guard lock(m_view->m_outputMutex);
    return m_view->m_strOutput.toStdString();
}

void CBuildCommands::ResetLineShift() {
    m_uiQueue.Post([this] { m_view->m_lineShift = 0; });
}

void CBuildCommands::PostBuildDone() {
    m_uiQueue.Post([this] { OnBuildDone(0, 0); });
}
