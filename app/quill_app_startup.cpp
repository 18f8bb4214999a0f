// Start-up and shut-down of the application.
#include "app/main_frame.h"
#include "app/quill_app.h"
#include "app/shell_registration.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/doc_template.h"
#include "platform/ui_language.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
// The file named on the command line: the first argument that is not a switch
// ("--" ends the switches).
QString FileArgument(const QStringList& arguments) {
    bool switches = true;
    // Starts at 1 to skip the program's name. "quill -x a.asm" gives "a.asm"; "quill -- -x.asm"
    // gives "-x.asm", since nothing counts as a switch after "--".
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (switches && argument == QStringLiteral("--")) {
            switches = false;
            continue;
        }
        if (switches && argument.startsWith(QLatin1Char('-'))) continue;
        return argument;
    }
    return {};
}
} // namespace

// Takes effect only before InitInstance, which copies the factories into the template.
void CQuillApp::SetDocumentClasses(DocumentFactory makeDocument, ViewFactory makeView) {
    m_makeDocument = std::move(makeDocument);
    m_makeView = std::move(makeView);
}

// Also null when the template's frame is not a CMainFrame.
CMainFrame* CQuillApp::GetMainFrame() const {
    return m_pDocTemplate ? qobject_cast<CMainFrame*>(m_pDocTemplate->GetFrame()) : nullptr;
}

bool CQuillApp::InitInstance(const QStringList& arguments) {
    InstallChineseTranslations();
    LoadRecentFileList();

    DocumentFactory makeDocument =
        m_makeDocument ? m_makeDocument : DocumentFactory([] { return new CQuillDoc; });
    ViewFactory makeView = m_makeView ? m_makeView : ViewFactory([] { return new CQuillView; });
    m_pDocTemplate = std::make_unique<CSingleDocTemplate>(
        std::move(makeDocument), [] { return new CMainFrame; }, std::move(makeView));

    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    RegisterShellFileTypes(program.isEmpty() ? QCoreApplication::applicationFilePath() : program);

    // The shell command: a new document, or the file named on the command line.
    const QString file = FileArgument(arguments);
    // Calls the template directly, because CQuillApp::OpenDocumentFile refuses the empty path that
    // stands for a new document.
    const bool done = file.isEmpty() ? m_pDocTemplate->OpenDocumentFile(QString()) != nullptr
                                     : m_pDocTemplate->OpenDocumentFile(file) != nullptr;
    // Fetched only now, as the template makes the window while opening the document. On false,
    // main skips the event loop but still calls ExitInstance.
    CMainFrame* frame = GetMainFrame();
    if (!done || !frame) return false;

    frame->ActivateFrame();
    frame->DragAcceptFiles(true);
    return true;
}

int CQuillApp::ExitInstance() {
    // The recent files are saved before the flush, so that the flush includes them.
    SaveRecentFileList();
    FlushProfile();
    return 0;
}
