// The debugger as a student feels it: F5 on an edited course program to the stop at its
// first breakpoint, build included (the real relay, assembler and linker); one F10 with
// every pane open until all of them show the new stop; and the IDE's own processor time
// while the screen pane follows a program whose screen changes at every look (20 times a
// second). The adapter is "debug --dap" when it answers (QUILL_BENCH_DEBUG_ADAPTER names
// another), the tests' stand-in otherwise.
// Prints medians.

#include "app/main_frame.h"
#include "app/quill_app.h"
#include "build/build_commands.h"
#include "debugger/debug_commands.h"
#include "debugger/debug_ids.h"
#include "debugger/screen_pane.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"
#include "platform/document.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace debug_ids;

namespace {

const QByteArray kProgram = "data segment\r\n"            // 1
                            "msg db 'Hello, world!$'\r\n" // 2
                            "data ends\r\n"               // 3
                            "code segment\r\n"            // 4
                            "assume cs:code, ds:data\r\n" // 5
                            "start:\r\n"                  // 6
                            "    mov ax, data\r\n"        // 7
                            "    mov ds, ax\r\n"          // 8
                            "    mov cx, 1000\r\n"        // 9
                            "again:\r\n"                  // 10
                            "    call print\r\n"          // 11
                            "    loop again\r\n"          // 12
                            "    mov ax, 4c00h\r\n"       // 13
                            "    int 21h\r\n"             // 14
                            "print proc near\r\n"         // 15
                            "    mov dx, offset msg\r\n"  // 16
                            "    mov ah, 9\r\n"           // 17
                            "    int 21h\r\n"             // 18
                            "    ret\r\n"                 // 19
                            "print endp\r\n"              // 20
                            "code ends\r\n"               // 21
                            "end start\r\n";              // 22

// The same program's run for the stand-in adapter.
QByteArray FakeScript(bool animate) {
    QByteArray states = R"({"line":7},{"line":8},{"line":9})";
    for (int i = 0; i < 400; ++i) {
        const QByteArray cx = QByteArray::number(1000 - i, 16).rightJustified(4, '0').toUpper();
        states += R"(,{"line":11,"regs":{"CX":")" + cx + R"("}})";
        for (int line = 16; line <= 19; ++line)
            states += R"(,{"line":)" + QByteArray::number(line) + R"(,"depth":1})";
        states += R"(,{"line":12})";
    }
    if (animate) states = R"({"line":7},{"line":8,"waitKey":true})";
    return R"({"animate":)" + QByteArray(animate ? "true" : "false") +
           R"(,"expressions":{"msg":"0B3C:0000","ss:sp":"0B4C:00FE"},)"
           R"("memory":{"0B3C:0000":"48656C6C6F2C20776F726C642124"},)"
           R"("data":[{"name":"msg","value":"'Hello, world!$'","memoryReference":"0B3C:0000"}],)"
           R"("states":[)" +
           states + "]}";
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

// The adapter: the one beside the IDE, or another named by QUILL_BENCH_DEBUG_ADAPTER.
QString Adapter() {
    const QString named = qEnvironmentVariable("QUILL_BENCH_DEBUG_ADAPTER");
    return named.isEmpty() ? QStringLiteral(QUILL_BIN_DIR "/debug") : named;
}

// Whether the adapter answers an initialize request.
bool RealAdapterAnswers() {
    const QString debug = Adapter();
    if (!QFileInfo(debug).isExecutable()) return false;
    QProcess process;
    process.start(debug, {QStringLiteral("--dap")});
    if (!process.waitForStarted(2000)) return false;
    const QByteArray body = R"({"seq":1,"type":"request","command":"initialize","arguments":{}})";
    process.write("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (!answer.contains("\"initialize\"") && timer.elapsed() < 2000 &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        answer += process.readAllStandardOutput();
    }
    process.kill();
    process.waitForFinished(1000);
    return answer.contains("\"success\":true") || answer.contains("\"success\": true");
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    const bool real = RealAdapterAnswers();
#ifndef FAKE_ADAPTER
    if (!real) {
        std::printf("no adapter: debug --dap does not answer and the stand-in is not built\n");
        return 1;
    }
#endif

    const QString source = home.path() + "/hello.asm";
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    file.write(kProgram);
    file.close();
    const QString script = home.path() + "/script.json";
    const QString animated = home.path() + "/animated.json";
    for (const auto& [path, animate] : {std::pair{script, false}, std::pair{animated, true}}) {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(FakeScript(animate));
    }
    TheDocumentPrompts().messageBox = [](const QString&, PromptButtons) {
        return PromptAnswer::Yes;
    };

    CQuillApp app;
    if (!app.InitInstance({QStringLiteral("quill"), source})) return 1;
    CMainFrame* frame = app.GetMainFrame();
    frame->resize(1280, 900);
    frame->show();
    g_appDirectory = QStringLiteral(QUILL_BIN_DIR);
    CDebugCommands* debug = frame->DebugCommands();
    auto useFake = [&](const QString& path) {
#ifdef FAKE_ADAPTER
        debug->SetAdapterCommand(QStringLiteral(FAKE_ADAPTER), {path, home.path() + "/log"});
#else
        (void)path;
#endif
    };
    if (!real) useFake(script);
    if (real && !qEnvironmentVariableIsEmpty("QUILL_BENCH_DEBUG_ADAPTER"))
        debug->SetAdapterCommand(Adapter(), {QStringLiteral("--dap")});
    std::printf("adapter: %s\n",
                real ? "debug --dap" : "the tests' stand-in (debug --dap does not answer)");
    auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
    view->GetRichEditCtrl().DebugMarks().SetBreakpoints({10}); // line 11: call print
    debug->OnBreakpointsEdited();

    std::vector<double> start;
    for (int i = 0; i < 8; ++i) {
        // Edited, so F5 saves, asks and builds.
        frame->GetActiveDocument()->SetModifiedFlag(true);
        QElapsedTimer timer;
        timer.start();
        frame->RouteCmdMsg(ID_DEBUG_GO, nullptr);
        if (!WaitFor([&] { return debug->PanesUpToDate() && debug->CurrentLine() == 11; }, 20000)) {
            std::printf("F5 did not stop at line 11\n");
            return 1;
        }
        start.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (i + 1 < 8) {
            debug->EndSession();
            WaitFor([&] { return !frame->BuildCommands()->Busy(); }, 5000);
        }
    }
    if (!QFileInfo::exists(home.path() + "/hello.exe")) {
        std::printf("F5 built no program\n");
        return 1;
    }
    std::printf("F5 to stopped at the first breakpoint, build included (8 runs): median %.1f ms, "
                "max %.1f ms\n",
                Median(start), *std::max_element(start.begin(), start.end()));

    // Steps with every pane open: the line moves between "call print" and "loop again".
    std::vector<double> steps;
    for (int i = 0; i < 40; ++i) {
        const int from = debug->CurrentLine();
        QElapsedTimer timer;
        timer.start();
        frame->RouteCmdMsg(ID_DEBUG_STEP_OVER, nullptr);
        if (!WaitFor([&] { return debug->PanesUpToDate() && debug->CurrentLine() != from; },
                     5000)) {
            std::printf("F10 did not stop\n");
            return 1;
        }
        steps.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("F10 to every pane updated (%d panes, 40 steps): median %.2f ms, max %.2f ms\n",
                static_cast<int>(debug->Panes().size()), Median(steps),
                *std::max_element(steps.begin(), steps.end()));
    debug->EndSession();

#ifdef FAKE_ADAPTER
    // The screen while the program runs: the stand-in changes it at every look.
    debug->SetAdapterCommand(QStringLiteral(FAKE_ADAPTER), {animated, home.path() + "/log"});
    view->GetRichEditCtrl().DebugMarks().SetBreakpoints({});
    debug->OnBreakpointsEdited();
    frame->RouteCmdMsg(ID_DEBUG_GO, nullptr);
    if (!WaitFor(
            [&] {
                return debug->State() == dbg::SessionState::Running &&
                       debug->Screen()->Frames() > 2;
            },
            20000)) {
        std::printf("the screen did not follow the running program\n");
        return 1;
    }
    const int framesBefore = debug->Screen()->Frames();
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    {
        // A real event loop that sleeps between events, as the IDE's does.
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double cpu = CpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    std::printf(
        "Screen pane while running: %.1f screens a second, the IDE at %.1f %% of one core\n",
        (debug->Screen()->Frames() - framesBefore) / seconds, 100.0 * cpu / seconds);
    debug->EndSession();
#endif
    return 0;
}
