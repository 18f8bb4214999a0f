// The whole system: the IDE with the real relay, assembler, linker and DOS runner from
// the program folder. Compile a file with an error, follow the error to its line, fix it,
// press F7, and the object file and program appear and the run starts in a terminal.

#include "build/build_ids.h"
#include "build_fixture.h"

#include <QFileInfo>
#include <QKeySequence>

#include "support/process.h"
#include <QTest>
#include <QTextBlock>

using namespace build_ids;

namespace {

// The eighth line, with movx, is the one the assembler must reject. The other lines form a
// complete program.
const QByteArray kBroken = "        .model  small\r\n"
                           "        .stack  100h\r\n"
                           "        .data\r\n"
                           "msg     db      'Hello from Quill', 0Dh, 0Ah, '$'\r\n"
                           "        .code\r\n"
                           "start:  mov     ax, @data\r\n"
                           "        mov     ds, ax\r\n"
                           "        movx    dx, offset msg\r\n"
                           "        mov     ah, 09h\r\n"
                           "        int     21h\r\n"
                           "        mov     ax, 4C00h\r\n"
                           "        int     21h\r\n"
                           "        end     start\r\n";

QByteArray Fixed() {
    // The copy detaches on replace, so kBroken stays as it is. Both spellings are ten characters
    // wide, which keeps the columns.
    QByteArray text = kBroken;
    return text.replace("movx    dx", "mov     dx");
}

bool HaveTool(const char* name) {
    return QFileInfo(QStringLiteral(QUILL_BIN_DIR "/") + QLatin1String(name)).isExecutable();
}

// Gives the number of the first block that contains the text, or -1 when none does.
int OutputLineWith(CLogEdit* edit, const QString& text) {
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
        if (block.text().contains(text)) return block.blockNumber();
    return -1;
}

} // namespace

class SystemBuildTest : public QObject {
    Q_OBJECT
private slots:
    void compileNavigateFixAndRun();
    void sourcesNamedInAnyCaseBuildAndRun_data();
    void sourcesNamedInAnyCaseBuildAndRun();
};

void SystemBuildTest::compileNavigateFixAndRun() {
    // dosrun is not asked for here, so compiling, navigating and linking are still tested without
    // it.
    for (const char* tool : {"toolrelay", "tasm.exe", "tlink.exe"})
        if (!HaveTool(tool))
            QSKIP(qPrintable(QStringLiteral("%1 is not in the program folder yet").arg(tool)));
    BuildFixture fixture(kBroken);
    // Must be set before the first build command, which looks for the tools in this folder.
    g_appDirectory = QStringLiteral(QUILL_BIN_DIR);
    fixture.frame->resize(900, 700);
    QVERIFY(QTest::qWaitForWindowExposed(fixture.frame));

    fixture.Command(ID_BUILD_COMPILE);
    // The tools run as separate processes, so their output is waited for instead of read at once.
    TRY_VERIFY_WITH_TIMEOUT(fixture.OutputText().contains("**Error**"), 8000);

    const int errorLine = OutputLineWith(fixture.Output(), "**Error**");
    QVERIFY(errorLine >= 0);
    QTextCursor cursor(fixture.Output()->document()->findBlockByNumber(errorLine));
    // Four characters in, the click lands on the text of the message and not on the edge of the
    // line.
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
    const QPoint point = fixture.Output()->cursorRect(cursor).center();
    QTest::mouseClick(fixture.Output()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(fixture.Output()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    CRichEditCtrl& edit = fixture.view->GetRichEditCtrl();
    // The control gives the line end as a single \r though the file has \r\n. The replacement
    // below therefore ends in \r too, or the next line would be joined to this one.
    QCOMPARE(edit.GetSelText(), QByteArray("        movx    dx, offset msg\r"));

    // Fix the line in place, then F7: the document was saved, so the IDE asks; Yes builds.
    edit.ReplaceSel("        mov     dx, offset msg\r");
    // Set before the key press, since the question comes up during the build that F7 starts.
    fixture.answer = PromptAnswer::Yes;
    QTest::keyClick(edit.viewport(), Qt::Key_F7);
    // One terminal means that assembling and linking are over, so the file checks below need no
    // wait of their own.
    TRY_COMPARE_WITH_TIMEOUT(fixture.Terminals().size(), std::size_t(1), 10000);
    QVERIFY(QFileInfo::exists(fixture.work + "/hello.obj"));
    QVERIFY(QFileInfo::exists(fixture.work + "/hello.exe"));
    // Looks at the whole output, so the error from the first compile must be gone as well.
    QVERIFY2(!fixture.OutputText().contains("**Error**"), qPrintable(fixture.OutputText()));
    const TerminalStart run = fixture.Terminals()[0];
    // Just the last two arguments are compared; those before them belong to the terminal program.
    QCOMPARE(run.arguments.mid(run.arguments.size() - 2),
             (QStringList{QStringLiteral(QUILL_BIN_DIR "/toolrelay"), "hello.exe"}));

    // What the terminal would run: the relay in run mode, which hands the program to dosrun.
    if (!HaveTool("dosrun")) QSKIP("dosrun is not in the program folder yet");
    // Run in the folder the terminal was given, because the program is named without a path.
    const quill::test::ProcessResult relay = quill::test::runProcess(
        {run.arguments[run.arguments.size() - 2].toStdString(), run.arguments.last().toStdString()},
        "", run.directory.toStdString());
    QVERIFY2(relay.out.find("Hello from Quill") != std::string::npos, relay.err.c_str());
}

void SystemBuildTest::sourcesNamedInAnyCaseBuildAndRun_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("program");
    // A source in capitals gives output names in capitals, while a mixed-case extension gives
    // lower-case ones after the unchanged base name.
    QTest::newRow("capitals") << "HELLO.ASM"
                              << "HELLO.OBJ"
                              << "HELLO.EXE";
    QTest::newRow("mixed") << "Hello.Asm"
                           << "Hello.obj"
                           << "Hello.exe";
}

// F7 right after opening builds and runs: the assembler, not the linker, gets the source,
// and the program the run names is the one the linker wrote.
void SystemBuildTest::sourcesNamedInAnyCaseBuildAndRun() {
    QFETCH(QString, source);
    QFETCH(QString, object);
    QFETCH(QString, program);
    // Here dosrun is needed from the start, since each row ends by running the program.
    for (const char* tool : {"toolrelay", "tasm.exe", "tlink.exe", "dosrun"})
        if (!HaveTool(tool))
            QSKIP(qPrintable(QStringLiteral("%1 is not in the program folder yet").arg(tool)));
    BuildFixture fixture(Fixed(), source);
    g_appDirectory = QStringLiteral(QUILL_BIN_DIR);
    fixture.frame->activateWindow();
    // The window must be active before the key press, or the F7 shortcut may not be delivered to
    // it.
    QVERIFY(QTest::qWaitForWindowActive(fixture.frame));
    QTest::keyClick(fixture.view->GetRichEditCtrl().viewport(), Qt::Key_F7);
    TRY_COMPARE_WITH_TIMEOUT(fixture.Terminals().size(), std::size_t(1), 10000);
    QVERIFY2(!fixture.OutputText().contains("**Error**"), qPrintable(fixture.OutputText()));
    // Where the file system tells case apart, these two checks also pin down the exact spelling of
    // the names.
    QVERIFY(QFileInfo::exists(fixture.work + "/" + object));
    QVERIFY(QFileInfo::exists(fixture.work + "/" + program));
    const TerminalStart run = fixture.Terminals()[0];
    QCOMPARE(run.arguments.last(), program);
    const quill::test::ProcessResult relay = quill::test::runProcess(
        {run.arguments[run.arguments.size() - 2].toStdString(), run.arguments.last().toStdString()},
        "", run.directory.toStdString());
    QVERIFY2(relay.out.find("Hello from Quill") != std::string::npos, relay.err.c_str());
}

// Supplies main with the application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(SystemBuildTest)
#include "system_build_test.moc"
