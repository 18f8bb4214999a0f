// The build commands on their own, over stand-ins for what build_context.h reaches: a
// document, an editor and an output sink that record what the commands do to them. The
// relay is a script that logs its calls; the tool output arrives as the frame hands it
// on, through ReceiveOutput. No application, frame or editor widget is made.

#include "build/build_commands.h"
#include "build/build_context.h"
#include "build/build_ids.h"
#include "build/core/build_sequence.h"
#include "platform/app_directory.h"
#include "platform/document.h"
#include "platform/shell_execute.h"
#include "support/qt_files.h"
#include "support/qt_wait.h"
#include "support/scratch.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace build_ids;
using namespace std::chrono_literals;

namespace {

class FakeOutputSink : public IBuildOutputSink {
public:
    QString OutputText() const override { return text; }
    void SetOutputText(const QString& newText) override {
        text = newText;
        ++textsSet;
    }
    void SetBuildState(const QString& newState) override { states << newState; }
    void ShowMessage(const QString& message) override { messages << message; }
    void HighlightOutputLine(int line) override { highlighted = line; }

    QString text;
    int textsSet = 0;
    QStringList states;
    QStringList messages;
    int highlighted = -2; // -2: never called
};

// Saves as the IDE's document does: the save clears the modified mark and the fresh-open
// mark and sets the saved-since-build mark; a build sequence clears that again.
class FakeBuildDocument : public IBuildDocument {
public:
    QString PathName() const override { return path; }
    bool IsModified() const override { return modified; }
    bool Save() override {
        ++saves;
        if (!saveWorks) return false;
        modified = false;
        freshlyOpened = false;
        savedSinceBuild = true;
        return true;
    }
    bool FreshlyOpened() const override { return freshlyOpened; }
    bool SavedSinceBuild() const override { return savedSinceBuild; }
    void BuildStarted(bool runAfterBuild) override {
        savedSinceBuild = false;
        sequences.push_back(runAfterBuild);
    }
    bool OpenFile(const QString& file) override {
        opened << file;
        return false;
    }

    QString path;
    bool modified = false;
    bool saveWorks = true;
    bool freshlyOpened = false;
    bool savedSinceBuild = false;
    int saves = 0;
    std::vector<bool> sequences; // runAfterBuild of each sequence started
    QStringList opened;
};

class FakeBuildEditor : public IBuildEditor {
public:
    int LineShift() const override { return lineShift; }
    void ResetLineShift() override { lineShift = 0; }
    void MarkCompiledLines() override { ++compiledMarks; }
    int CurrentLineOf(int compiledLine) const override { return compiledLine; }
    int FirstVisibleLine() const override { return firstVisible; }
    void SetFirstVisibleLine(int line) override { firstVisible = line; }
    void SelectLines(int fromLine, int toLine) override { selected = {fromLine, toLine}; }
    void Focus() override { ++focused; }
    int CaretLine() const override { return caret; }
    void SetMessageMarks(const std::vector<MessageMark>& newMarks) override { marks = newMarks; }

    int lineShift = 7;
    int compiledMarks = 0;
    int firstVisible = 0;
    std::pair<int, int> selected{-1, -1};
    int focused = 0;
    int caret = 0;
    std::vector<MessageMark> marks;
};

struct TerminalStart {
    QString program; // the first word after the terminal's "-e"
    QStringList arguments;
    QString directory;
};

// A private program folder with a relay and a debugger that only log their calls
// ("<folder>|<arguments>"), and the source file in a folder of its own; the commands
// under test over the three stand-ins.
class FakeBuild {
public:
    FakeBuild() {
        QVERIFY(m_root.isValid());
        bin = m_root.path() + QStringLiteral("/bin");
        work = m_root.path() + QStringLiteral("/work");
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QDir().mkpath(work));
        WriteScript(QStringLiteral("toolrelay"));
        WriteScript(QStringLiteral("debug"));
        document.path = work + QStringLiteral("/hello.asm");
        WriteAll(document.path, "start:\r\n    mov ax, 4c00h\r\n    int 21h\r\n");
        g_appDirectory = bin;
        qputenv("TERMINAL", "xterm");
        build::g_replaceOutput = 1;
        build::OutputEvent().Reset();
        TheDocumentPrompts().messageBox = [this](const QString& text, PromptButtons) {
            questions << text;
            return answer;
        };
        SetTerminalLauncher(
            [this](const QString&, const QStringList& arguments, const QString& directory) {
                std::lock_guard lock(m_mutex);
                const qsizetype e = arguments.indexOf(QStringLiteral("-e"));
                const QStringList command = e < 0 ? arguments : arguments.mid(e + 1);
                m_terminals.push_back({command.value(0), command.mid(1), directory});
                return true;
            });
        commands = std::make_unique<CBuildCommands>(document, editor, output);
        // The stand-in output comes when the test hands it over; the pause after the
        // compile only has to be there.
        commands->SetWaits({2000ms, 5ms});
    }
    ~FakeBuild() {
        commands.reset();
        SetTerminalLauncher({});
        TheDocumentPrompts().messageBox = nullptr;
        g_appDirectory.clear();
    }

    void Command(unsigned id) { commands->OnCmdMsg(id, nullptr); }
    bool Enabled(unsigned id) {
        CCmdUI ui(id);
        ui.m_bEnabled = false;
        return commands->OnCmdMsg(id, &ui) && ui.m_bEnabled;
    }
    // The relay's calls so far, each "<folder>|<argument>".
    QStringList RelayCalls() const { return Calls(QStringLiteral("toolrelay")); }
    std::vector<TerminalStart> Terminals() {
        std::lock_guard lock(m_mutex);
        return m_terminals;
    }
    // Waits for the relay's call number `n` (from 1), then hands the commands the tool's
    // output as the frame does when RelayOutput comes.
    void Answer(int n, const QByteArray& toolOutput) {
        TRY_COMPARE(RelayCalls().size(), n);
        commands->ReceiveOutput(toolOutput);
    }
    void WaitUntilIdle() {
        TRY_COMPARE(commands->RunningWorkers(), std::size_t(0));
        RunEventLoopUntilIdle(); // what the last worker posted has been shown
    }
    QString Call(const QString& argument) const { return work + QStringLiteral("|") + argument; }

    QString bin;
    QString work;
    FakeOutputSink output;
    FakeBuildDocument document;
    FakeBuildEditor editor;
    std::unique_ptr<CBuildCommands> commands;
    PromptAnswer answer = PromptAnswer::Yes;
    QStringList questions;

private:
    void WriteScript(const QString& name) const {
        const QString path = bin + QLatin1Char('/') + name;
        WriteAll(path, "#!/bin/sh\necho \"$PWD|$*\" >> \"${0%/*}/${0##*/}.log\"\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    QStringList Calls(const QString& name) const {
        QFile file(bin + QLatin1Char('/') + name + QStringLiteral(".log"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_root{QString::fromStdString(quill::test::scratchRoot().string()) +
                         QStringLiteral("/fake-build-XXXXXX")};
    std::mutex m_mutex;
    std::vector<TerminalStart> m_terminals;
};

const QString kRebuild = QString::fromUtf8(CBuildCommands::kRebuildQuestion);
const QString kStartFailed = QString::fromUtf8(CBuildCommands::kStartFailed);
// How long a relay that should not start gets to log a call all the same.
constexpr int kNothingStarts = 50;

} // namespace

class BuildCommandsFakeTest : public QObject {
    Q_OBJECT
private slots:
    void withoutAPathEveryCommandIsDisabledAndDoesNothing();
    void theCommandsWaitWhileAToolRuns();
    void compileReplacesTheOutputAndLinkAppendsToIt();
    void theOutputGoesWhereItsOwnStepSaid();
    void aFailedSaveEndsTheCommandBeforeTheRelay();
    void aMissingRelayIsSaidByCompileAndLinkOnly();
    void allAndDebugDecideWhetherToBuild_data();
    void allAndDebugDecideWhetherToBuild();
    void allStopsAtAnErrorInTheCompileOutput();
    void allLinksAndRunsAfterACleanCompile();
    void buildSavesAlwaysAndNeverRuns();
};

void BuildCommandsFakeTest::withoutAPathEveryCommandIsDisabledAndDoesNothing() {
    FakeBuild f;
    f.document.path.clear();
    f.document.modified = true;
    f.document.freshlyOpened = true;
    for (unsigned id : {ID_BUILD_COMPILE, ID_BUILD_LINK, ID_BUILD_RUN, ID_BUILD_ALL, ID_BUILD_BUILD,
                        ID_BUILD_DEBUG}) {
        QVERIFY2(!f.Enabled(id), qPrintable(QString::number(id)));
        f.Command(id);
    }
    QCOMPARE(f.document.saves, 0);
    QVERIFY(f.document.sequences.empty());
    QVERIFY(f.questions.isEmpty());
    QCOMPARE(f.commands->RunningWorkers(), std::size_t(0));
    QTest::qWait(kNothingStarts);
    QVERIFY(f.RelayCalls().isEmpty());
    QVERIFY(f.Terminals().empty());
}

void BuildCommandsFakeTest::theCommandsWaitWhileAToolRuns() {
    FakeBuild f;
    QVERIFY(f.Enabled(ID_BUILD_COMPILE));
    f.Command(ID_BUILD_COMPILE);
    QVERIFY(f.commands->Busy());
    for (unsigned id : {ID_BUILD_COMPILE, ID_BUILD_LINK, ID_BUILD_RUN, ID_BUILD_ALL, ID_BUILD_BUILD,
                        ID_BUILD_DEBUG})
        QVERIFY2(!f.Enabled(id), qPrintable(QString::number(id)));
    TRY_COMPARE(f.output.states.value(0), QString::fromUtf8(CBuildCommands::kCompiling));
    f.Answer(1, "done\n");
    f.WaitUntilIdle();
    QVERIFY(f.Enabled(ID_BUILD_LINK));
    QCOMPARE(f.output.states.last(), QString()); // the state goes once the tool has ended
}

void BuildCommandsFakeTest::compileReplacesTheOutputAndLinkAppendsToIt() {
    FakeBuild f;
    f.output.text = QStringLiteral("old\r\n");
    f.Command(ID_BUILD_COMPILE);
    // Saved whether modified or not; the line shift restarts and the lines are marked.
    QCOMPARE(f.document.saves, 1);
    QCOMPARE(f.editor.lineShift, 0);
    QCOMPARE(f.editor.compiledMarks, 1);
    QCOMPARE(f.output.highlighted, -1);
    QCOMPARE(f.commands->CompiledPath(), f.document.path);
    f.Answer(1, "hello.asm(2) **Error** bad\nok\n");
    f.WaitUntilIdle();
    QCOMPARE(f.RelayCalls(), QStringList{f.Call("hello.asm")});
    QCOMPARE(f.output.text, QStringLiteral("hello.asm(2) **Error** bad\r\nok\r\n"));
    QCOMPARE(f.editor.marks.size(), std::size_t(1));
    QCOMPARE(f.editor.marks[0].compiledLine, 1);
    QVERIFY(f.editor.marks[0].error);
    QCOMPARE(build::g_replaceOutput.load(), 1);

    // Link: no save, the line shift stays, and the output goes after the compile's.
    f.editor.lineShift = 3;
    f.Command(ID_BUILD_LINK);
    QCOMPARE(build::g_replaceOutput.load(), 0);
    QCOMPARE(f.document.saves, 1);
    f.Answer(2, "linked\n");
    f.WaitUntilIdle();
    QCOMPARE(f.RelayCalls().value(1), f.Call("hello.obj"));
    QCOMPARE(f.editor.lineShift, 3);
    QCOMPARE(f.editor.compiledMarks, 1);
    QCOMPARE(f.output.text, QStringLiteral("hello.asm(2) **Error** bad\r\nok\r\nlinked\r\n"));
    QVERIFY(f.output.states.contains(QString::fromUtf8(CBuildCommands::kLinking)));
    // The stored output is expanded in place once shown.
    QCOMPARE(f.commands->StoredOutput(), QByteArray("linked\r\n"));
}

void BuildCommandsFakeTest::theOutputGoesWhereItsOwnStepSaid() {
    // The compile's output arrives and its waiting thread posts it; before the UI thread
    // gets to it, a Link sets the flag to append. The compile's output still replaces.
    FakeBuild f;
    f.output.text = QStringLiteral("old\r\n");
    f.Command(ID_BUILD_COMPILE);
    f.Answer(1, "compiled\n");
    // No event loop here: the post waits in the queue while the worker ends.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (f.commands->RunningWorkers() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    QCOMPARE(f.commands->RunningWorkers(), std::size_t(0));
    QCOMPARE(f.output.text, QStringLiteral("old\r\n"));
    f.Command(ID_BUILD_LINK);
    QCOMPARE(build::g_replaceOutput.load(), 0);
    TRY_COMPARE(f.output.text, QStringLiteral("compiled\r\n"));
}

void BuildCommandsFakeTest::aFailedSaveEndsTheCommandBeforeTheRelay() {
    FakeBuild f;
    f.document.saveWorks = false;
    f.document.modified = true;
    f.document.freshlyOpened = true;
    build::g_replaceOutput = 0;
    f.Command(ID_BUILD_COMPILE);
    QCOMPARE(build::g_replaceOutput.load(), 1); // set before the save, as the only change
    f.Command(ID_BUILD_ALL);
    f.Command(ID_BUILD_DEBUG);
    f.Command(ID_BUILD_BUILD);
    QCOMPARE(f.document.saves, 4);
    QCOMPARE(f.editor.lineShift, 7);
    QCOMPARE(f.editor.compiledMarks, 0);
    QVERIFY(f.document.sequences.empty());
    QVERIFY(f.questions.isEmpty());
    QCOMPARE(f.commands->RunningWorkers(), std::size_t(0));
    QTest::qWait(kNothingStarts);
    QVERIFY(f.RelayCalls().isEmpty());
    QVERIFY(f.Terminals().empty());
}

void BuildCommandsFakeTest::aMissingRelayIsSaidByCompileAndLinkOnly() {
    FakeBuild f;
    QVERIFY(QFile::remove(f.bin + QStringLiteral("/toolrelay")));
    f.Command(ID_BUILD_COMPILE);
    QCOMPARE(f.questions, QStringList{kStartFailed});
    QCOMPARE(f.editor.lineShift, 7); // only a started compile resets it
    f.Command(ID_BUILD_LINK);
    QCOMPARE(f.questions, (QStringList{kStartFailed, kStartFailed}));
    f.Command(ID_BUILD_RUN);
    f.Command(ID_BUILD_BUILD);
    f.WaitUntilIdle();
    QCOMPARE(f.questions.size(), 2);
    QVERIFY(f.Terminals().empty());
}

void BuildCommandsFakeTest::allAndDebugDecideWhetherToBuild_data() {
    QTest::addColumn<unsigned>("command");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("freshlyOpened");
    QTest::addColumn<bool>("savedSinceBuild");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("builds");

    for (unsigned command : {ID_BUILD_ALL, ID_BUILD_DEBUG}) {
        const QByteArray name = command == ID_BUILD_ALL ? "all: " : "debug: ";
        QTest::newRow(name + "right after opening: builds, no question")
            << command << false << true << false << false << 0 << false << true;
        QTest::newRow(name + "built and untouched since: starts at once")
            << command << false << false << false << true << 0 << false << false;
        QTest::newRow(name + "saved since the build, Yes: builds")
            << command << false << false << true << true << 0 << true << true;
        QTest::newRow(name + "saved since the build, No: starts the old program")
            << command << false << false << true << false << 0 << true << false;
        QTest::newRow(name + "edited: saves, then asks")
            << command << true << false << false << false << 1 << true << false;
        QTest::newRow(name + "edited right after opening: the save makes it ask")
            << command << true << true << false << true << 1 << true << true;
    }
}

void BuildCommandsFakeTest::allAndDebugDecideWhetherToBuild() {
    QFETCH(unsigned, command);
    QFETCH(bool, modified);
    QFETCH(bool, freshlyOpened);
    QFETCH(bool, savedSinceBuild);
    QFETCH(bool, yes);
    QFETCH(int, saves);
    QFETCH(bool, asked);
    QFETCH(bool, builds);

    FakeBuild f;
    f.document.modified = modified;
    f.document.freshlyOpened = freshlyOpened;
    f.document.savedSinceBuild = savedSinceBuild;
    f.answer = yes ? PromptAnswer::Yes : PromptAnswer::No;
    f.Command(command);
    QCOMPARE(f.document.saves, saves);
    QCOMPARE(f.questions, asked ? QStringList{kRebuild} : QStringList{});
    if (builds) {
        QCOMPARE(f.document.sequences, std::vector<bool>{true});
        QVERIFY(!f.document.savedSinceBuild);
        f.Answer(1, "compiled\n");
        f.Answer(2, "linked\n");
        TRY_COMPARE(f.Terminals().size(), std::size_t(1));
        f.WaitUntilIdle();
        QCOMPARE(f.RelayCalls(), (QStringList{f.Call("hello.asm"), f.Call("hello.obj")}));
        QCOMPARE(f.editor.lineShift, 0);
        QCOMPARE(f.output.text, QStringLiteral("compiled\r\nlinked\r\n"));
    } else {
        QVERIFY(f.document.sequences.empty());
        QCOMPARE(f.Terminals().size(), std::size_t(1));
        QCOMPARE(f.commands->RunningWorkers(), std::size_t(0));
        QCOMPARE(f.editor.lineShift, 7);
    }
    const TerminalStart start = f.Terminals()[0];
    QCOMPARE(start.directory, f.work + QLatin1Char('/'));
    QCOMPARE(start.arguments.last(), QStringLiteral("hello.exe"));
    if (command == ID_BUILD_ALL) {
        QCOMPARE(start.program, QStringLiteral("/usr/bin/env"));
        QVERIFY(start.arguments.contains(f.bin + QStringLiteral("/toolrelay")));
    } else {
        QCOMPARE(start.program, f.bin + QStringLiteral("/debug"));
    }
}

void BuildCommandsFakeTest::allStopsAtAnErrorInTheCompileOutput() {
    FakeBuild f;
    f.document.freshlyOpened = true;
    f.Command(ID_BUILD_ALL);
    f.Answer(1, "hello.asm(3) **Error** Illegal instruction\n");
    f.WaitUntilIdle();
    QTest::qWait(kNothingStarts);
    QCOMPARE(f.RelayCalls(), QStringList{f.Call("hello.asm")});
    QVERIFY(f.Terminals().empty());
    QCOMPARE(f.output.text, QStringLiteral("hello.asm(3) **Error** Illegal instruction\r\n"));
    QCOMPARE(f.editor.marks.size(), std::size_t(1));
    QCOMPARE(f.editor.marks[0].compiledLine, 2);
}

void BuildCommandsFakeTest::allLinksAndRunsAfterACleanCompile() {
    // A warning is no error, and link errors do not stop the run.
    FakeBuild f;
    f.document.freshlyOpened = true;
    f.output.text = QStringLiteral("from before\r\n");
    f.editor.lineShift = 4;
    f.Command(ID_BUILD_ALL);
    f.Answer(1, "hello.asm(1) *Warning* odd\n");
    TRY_COMPARE(f.editor.lineShift, 0); // reset by the sequence's compile step
    f.Answer(2, "Error: undefined symbol\n");
    TRY_COMPARE(f.Terminals().size(), std::size_t(1));
    f.WaitUntilIdle();
    QCOMPARE(f.Terminals()[0].arguments.last(), QStringLiteral("hello.exe"));
    QCOMPARE(f.output.text,
             QStringLiteral("hello.asm(1) *Warning* odd\r\nError: undefined symbol\r\n"));
    QCOMPARE(f.editor.marks.size(), std::size_t(1));
    QVERIFY(!f.editor.marks[0].error);
}

void BuildCommandsFakeTest::buildSavesAlwaysAndNeverRuns() {
    FakeBuild f;
    f.document.freshlyOpened = true;
    f.Command(ID_BUILD_BUILD);
    QCOMPARE(f.document.saves, 1); // not modified, saved all the same
    QVERIFY(f.questions.isEmpty());
    QCOMPARE(f.document.sequences, std::vector<bool>{false});
    f.Answer(1, "compiled\n");
    f.Answer(2, "linked\n");
    f.WaitUntilIdle();
    QTest::qWait(kNothingStarts);
    QVERIFY(f.Terminals().empty());
    QCOMPARE(f.RelayCalls().size(), 2);
    QVERIFY(!f.document.savedSinceBuild);
}

QTEST_MAIN(BuildCommandsFakeTest)
#include "build_commands_fake_test.moc"
