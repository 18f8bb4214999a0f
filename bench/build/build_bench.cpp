// Compile to output: the time from the Compile command to the output bar showing the
// assembler's text, with the real relay and assembler on a 300-line source; and the F7
// sequence up to the start of the run, less its fixed 1000 ms pause. Prints medians.

#include "app/main_frame.h"
#include "app/quill_app.h"
#include "build/build_ids.h"
#include "build/output_bar.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"
#include "platform/document.h"
#include "platform/shell_execute.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

QByteArray Source(int lines) {
    QByteArray text =
        "        .model  small\r\n        .stack  100h\r\n        .code\r\nstart:\r\n";
    for (int i = 4; i < lines - 3; ++i)
        text += "        mov     ax, " + QByteArray::number(i % 1000) + "\r\n";
    text += "        mov     ax, 4C00h\r\n        int     21h\r\n        end     start\r\n";
    return text;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool WaitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A private home: the benchmark never touches the user's settings or a running IDE.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.path() + "/" + name;
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, folder.toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (const char* tool : {"toolrelay", "tasm.exe", "tlink.exe"})
        if (!QFileInfo(QStringLiteral(QUILL_BIN_DIR "/") + tool).isExecutable()) {
            std::printf("%s is missing from %s\n", tool, QUILL_BIN_DIR);
            return 1;
        }

    const QString source = home.path() + "/hello.asm";
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    file.write(Source(300));
    file.close();

    std::atomic<int> runs{0};
    SetTerminalLauncher([&](const QString&, const QStringList&, const QString&) {
        ++runs;
        return true;
    });
    TheDocumentPrompts().messageBox = [](const QString&, PromptButtons) {
        return PromptAnswer::Yes;
    };

    CQuillApp app;
    if (!app.InitInstance({QStringLiteral("quill"), source})) return 1;
    CMainFrame* frame = app.GetMainFrame();
    CLogEdit* output = frame->m_wndLogBar->m_wndEdit;
    g_appDirectory = QStringLiteral(QUILL_BIN_DIR);

    std::vector<double> compile;
    for (int i = 0; i < 20; ++i) {
        output->SetWindowText(QString());
        QElapsedTimer timer;
        timer.start();
        frame->RouteCmdMsg(build_ids::ID_BUILD_COMPILE, nullptr);
        if (!WaitFor([&] { return !output->GetWindowText().isEmpty(); }, 10000)) return 1;
        compile.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("Compile to output shown (300 lines, 20 runs): median %.1f ms, min %.1f ms, "
                "max %.1f ms\n",
                Median(compile), *std::min_element(compile.begin(), compile.end()),
                *std::max_element(compile.begin(), compile.end()));

    std::vector<double> sequence;
    for (int i = 0; i < 10; ++i) {
        // Modified, so F7 saves and asks; the answer Yes builds.
        frame->GetActiveDocument()->SetModifiedFlag(true);
        const int before = runs;
        QElapsedTimer timer;
        timer.start();
        frame->RouteCmdMsg(build_ids::ID_BUILD_ALL, nullptr);
        if (!WaitFor([&] { return runs > before; }, 20000)) return 1;
        sequence.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6 - 1000.0);
    }
    std::printf("F7 to run start, less the 1000 ms pause (10 runs): median %.1f ms\n",
                Median(sequence));
    SetTerminalLauncher({});
    return 0;
}
