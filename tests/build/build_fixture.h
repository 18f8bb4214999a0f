#pragma once
// The real IDE pieces for the build tests: the application object opening a source file
// into the main frame, a private copy of the program folder with the real relay and
// stand-in tools (shell scripts that log their calls and print a prepared text), and
// recorders for message boxes and terminal starts.

#include "app/main_frame.h"
#include "build/live_check.h"
#include "app/quill_app.h"
#include "build/build_commands.h"
#include "build/core/build_sequence.h"
#include "build/output_bar.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"
#include "platform/document.h"
#include "platform/shell_execute.h"
#include "support/qt_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <mutex>
#include <unistd.h>

struct TerminalStart {
    QString terminal;
    QStringList arguments;
    QString directory;
};

class BuildFixture {
public:
    explicit BuildFixture(
        const QByteArray& source = "start:\r\n    mov ax, 4c00h\r\n    int 21h\r\n",
        const QString& fileName = QStringLiteral("hello.asm")) {
        QVERIFY(m_root.isValid());
        bin = m_root.path() + QStringLiteral("/bin");
        work = m_root.path() + QStringLiteral("/work");
        QDir().mkpath(bin);
        QDir().mkpath(work);
        QVERIFY(QFile::link(QStringLiteral(QUILL_BIN_DIR "/toolrelay"), bin + "/toolrelay"));
        WriteTool("tasm.exe");
        WriteTool("tlink.exe");
        sourcePath = work + QLatin1Char('/') + fileName;
        WriteFile(sourcePath, source);

        TheDocumentPrompts().messageBox = [this](const QString& text, PromptButtons) {
            std::lock_guard lock(m_mutex);
            messages << text;
            return answer;
        };
        SetTerminalLauncher([this](const QString& terminal, const QStringList& arguments,
                                   const QString& directory) {
            std::lock_guard lock(m_mutex);
            terminals.push_back({terminal, arguments, directory});
            return true;
        });
        qputenv("TERMINAL", "xterm");
        build::OutputEvent().Reset(); // no output left over from an earlier test

        app = std::make_unique<CQuillApp>();
        QVERIFY(app->InitInstance({QStringLiteral("quill"), sourcePath}));
        frame = app->GetMainFrame();
        QVERIFY(frame);
        // Small enough that the toolkit paints it on its own thread; large images would be
        // painted by its worker pool, which ThreadSanitizer cannot see into.
        frame->resize(240, 240);
        // The stand-in tools answer at once: a few milliseconds of pause after the compile,
        // instead of the IDE's second, keep the tests fast.
        ideWaits = frame->BuildCommands()->Waits();
        frame->BuildCommands()->SetWaits(kTestWaits);
        // The check made while typing would run the stand-in assembler too, and the tests
        // count its calls; it has tests of its own.
        if (CLiveCheck* check = frame->LiveCheck()) check->SetEnabled(false);
        view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        QVERIFY(view);
        doc = view->GetDocument();
        g_appDirectory = bin; // the relay and the tools of this test
    }

    ~BuildFixture() {
        app.reset();
        QTest::qWait(1); // lets the frame's deferred deletion run
        SetTerminalLauncher({});
        TheDocumentPrompts().messageBox = nullptr;
    }

    // For cases that share one fixture: opens a fresh source in a folder of its own (which
    // becomes `work`), as the IDE opens a file, and forgets the answers, message boxes and
    // terminal starts of the case before.
    void OpenFresh(const QByteArray& source,
                   const QString& fileName = QStringLiteral("hello.asm")) {
        work = m_root.path() + QStringLiteral("/work/") + QString::number(++m_freshOpens);
        QVERIFY(QDir().mkpath(work));
        sourcePath = work + QLatin1Char('/') + fileName;
        WriteFile(sourcePath, source);
        {
            std::lock_guard lock(m_mutex);
            answer = PromptAnswer::Yes;
            messages.clear();
            terminals.clear();
        }
        QVERIFY(app->OpenDocumentFile(sourcePath, false));
        view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        QVERIFY(view);
        doc = view->GetDocument();
        QCOMPARE(doc->GetPathName(), sourcePath);
        QVERIFY(!doc->IsModified());
    }

    // A stand-in tool: logs "<folder>|<arguments>" to <name>.log beside itself and prints
    // <name>.out; while <name>.hold exists (for half a minute at most) it waits before
    // printing. A line in <name>.done marks each run that has ended.
    void WriteTool(const QString& name) const {
        const QString path = bin + "/" + name;
        WriteFile(path, "#!/bin/sh\n"
                        // Built-ins in place of dirname, basename and pwd: fewer processes per run.
                        "here=${0%/*}\n"
                        "name=${0##*/}\n"
                        "echo \"$PWD|$*\" >> \"$here/$name.log\"\n"
                        "i=0\n"
                        "while [ -f \"$here/$name.hold\" ] && [ $i -lt 3000 ]; do\n"
                        "    sleep 0.01; i=$((i + 1))\n"
                        "done\n"
                        "[ -f \"$here/$name.out\" ] && cat \"$here/$name.out\"\n"
                        "echo >> \"$here/$name.done\"\n"
                        "exit 0\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    void SetToolOutput(const QString& tool, const QByteArray& text) const {
        WriteFile(bin + "/" + tool + ".out", text);
    }
    // Holds the tool's runs (they keep running) until ReleaseTool: a test looks at the IDE
    // while a tool runs for as long as it needs, and then lets the tool end.
    void HoldTool(const QString& tool) const { WriteFile(bin + "/" + tool + ".hold", {}); }
    void ReleaseTool(const QString& tool) const { QFile::remove(bin + "/" + tool + ".hold"); }
    QStringList ToolCalls(const QString& tool) const {
        QFile file(bin + "/" + tool + ".log");
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Relays this process started that are still running (an ended one that is not yet
    // reaped has made all its delivery attempts).
    static int RunningRelays() {
        int running = 0;
        const QString self = QString::number(getpid());
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QByteArray stat = ReadFile("/proc/" + entry + "/stat");
            // "<pid> (<name>) <state> <parent pid> ..."; the name may hold blanks.
            const qsizetype nameEnd = stat.lastIndexOf(')');
            if (nameEnd < 0 || !stat.contains("(toolrelay)")) continue;
            const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
            if (fields.size() > 1 && fields[0] != "Z" && fields[1] == self.toLatin1()) ++running;
        }
        return running;
    }
    // Runs of the tool that have ended.
    int FinishedRuns(const QString& tool) const {
        return static_cast<int>(ReadFile(bin + "/" + tool + ".done").count('\n'));
    }
    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void Command(unsigned id) { frame->RouteCmdMsg(id, nullptr); }
    bool Enabled(unsigned id) {
        CCmdUI ui(id);
        ui.m_bEnabled = false;
        frame->RouteCmdMsg(id, &ui);
        return ui.m_bEnabled;
    }
    CLogEdit* Output() { return frame->m_wndLogBar->m_wndEdit; }
    QString OutputText() { return Output()->GetWindowText(); }
    QByteArray StoredOutput() { return frame->BuildCommands()->StoredOutput(); }
    QStringList Messages() {
        std::lock_guard lock(m_mutex);
        return messages;
    }
    std::vector<TerminalStart> Terminals() {
        std::lock_guard lock(m_mutex);
        return terminals;
    }

    static constexpr build::BuildWaits kTestWaits{build::kOutputWait, std::chrono::milliseconds(5)};
    build::BuildWaits ideWaits; // what the IDE's own frame started with

    QString bin;
    QString work;
    QString sourcePath;
    std::unique_ptr<CQuillApp> app;
    CMainFrame* frame = nullptr;
    CQuillView* view = nullptr;
    CQuillDoc* doc = nullptr;
    PromptAnswer answer = PromptAnswer::Yes;
    QStringList messages;
    std::vector<TerminalStart> terminals;

private:
    QTemporaryDir m_root{qEnvironmentVariable("QUILL_TEST_SCRATCH", QDir::tempPath()) +
                         QStringLiteral("/build-XXXXXX")};
    std::mutex m_mutex;
    int m_freshOpens = 0;
};
