// The IDE's debugger with a stand-in adapter: real clicks in the margin, real keys (F5,
// F9, F10, F11, Shift+F11, Ctrl+F10, Shift+F5), the panes as they fill at each stop, the
// screen with the program's output and a key for it, and no adapter left behind.

#include "debug_fixture.h"
#include "debugger/console_pane.h"
#include "debugger/flags_pane.h"
#include "debugger/memory_pane.h"
#include "debugger/register_pane.h"
#include "debugger/screen_pane.h"
#include "debugger/stack_pane.h"
#include "debugger/variables_pane.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeWidget>

using namespace debug_ids;

namespace {
const char* const kKeyScript = R"js({
  "states": [
    {"line": 7},
    {"line": 8, "print": "Name? "},
    {"line": 9, "waitKey": true},
    {"line": 10},
    {"line": 11}
  ]
})js";
const char* const kPictureScript = R"js({
  "states": [{"line": 7}, {"line": 8, "graphics": {"mode": 19, "width": 320, "height": 200}},
             {"line": 9}]
})js";
const char* const kErrorScript = R"js({
  "note": "只能按指令调试",
  "states": [{"line": 7}, {"line": 8}, {"line": 13, "exception": "除法溢出 (divide overflow)"}]
})js";

bool HasMarker(CRichEditCtrl& edit, int line, int marker) { // line from 1
    const long set =
        edit.SendScintilla(QsciScintillaBase::SCI_MARKERGET, static_cast<unsigned long>(line - 1));
    return (set & (1L << marker)) != 0;
}
} // namespace

class DebuggerIdeTest : public QObject {
    Q_OBJECT
private slots:
    void aMarginClickAndF9SetAndClearABreakpoint();
    void f5BuildsForTheDebuggerAndStopsAtTheBreakpoint();
    void theStepKeysMoveTheLineAsTheAdapterSays();
    void aBreakpointWithoutCodeStopsWhereTheAdapterSays();
    void thePanesFollowEveryStop();
    void editsInThePanesReachTheProgram();
    void theScreenShowsTheOutputAndTakesAKey();
    void aMode13hPictureDraws();
    void theOutputBarSaysHowTheProgramEnded();
    void aRuntimeErrorIsSaidWithItsLine();
    void breakpointsSurviveARestartOfTheIde();
    void shiftF5EndsTheSessionAndTheAdapter();
    void closingTheIdeAsksAndLeavesNoAdapter();
    void buildCommandsAskWhileASessionRuns();
    void editingDuringASessionIsSaidInTheStatusBar();
    void f5AsksAsF7DoesAfterASave();
    void the32BitRegistersComeOnRequest();
    void hoveringARegisterShowsItsValue();
    void anAdapterThatBreaksDownEndsTheSession();
    void anAdapterThatTalksNonsenseOrNotAtAllIsEnded();
    void theStopLineIsScrolledIntoView();
};

void DebuggerIdeTest::aMarginClickAndF9SetAndClearABreakpoint() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    QCOMPARE(fixture.Breakpoints(), (std::vector<std::int32_t>{8}));
    QVERIFY(HasMarker(fixture.Edit(), 9, CDebugMarks::kBreakpoint));
    fixture.CaretToLine(13);
    fixture.Key(Qt::Key_F9);
    QCOMPARE(fixture.Breakpoints(), (std::vector<std::int32_t>{8, 12}));
    fixture.ClickMargin(9);
    QCOMPARE(fixture.Breakpoints(), (std::vector<std::int32_t>{12}));
    fixture.Key(Qt::Key_F9);
    QVERIFY(fixture.Breakpoints().empty());
    // Breakpoints move with the text, as the error marks do.
    fixture.ClickMargin(9);
    fixture.CaretToLine(1);
    fixture.Edit().ReplaceSel("; added\r; added\r");
    QCOMPARE(fixture.Breakpoints(), (std::vector<std::int32_t>{10}));
    // Ctrl+Shift+F9 takes them all away.
    fixture.CaretToLine(5);
    fixture.Key(Qt::Key_F9);
    fixture.Key(Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(fixture.Breakpoints().empty());
}

void DebuggerIdeTest::f5BuildsForTheDebuggerAndStopsAtTheBreakpoint() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    // Built for the debugger, as All would build (right after opening: no question).
    QCOMPARE(fixture.ToolCalls("tasm.exe"), QStringList{fixture.work + "|/zi hello.asm"});
    QCOMPARE(fixture.ToolCalls("tlink.exe"), QStringList{fixture.work + "|/x /v hello.obj"});
    QVERIFY(fixture.Messages().isEmpty());
    const dbg::Json launch = dbg::At(fixture.LastRequest("launch"), "arguments");
    QCOMPARE(QString::fromStdString(dbg::AsString(dbg::At(launch, "program"))),
             fixture.work + "/hello.exe");
    QCOMPARE(dbg::AsString(dbg::At(launch, "cpu")), std::string("386"));
    QCOMPARE(dbg::AsString(dbg::At(launch, "codepage")),
             std::string("437")); // as Run picks it: plain ASCII
    QCOMPARE(dbg::AsString(dbg::At(launch, "console")), std::string("internalConsole"));
    const dbg::Json breakpoints = dbg::At(fixture.LastRequest("setBreakpoints"), "arguments");
    QCOMPARE(QString::fromStdString(dbg::AsString(dbg::At(breakpoints, "source", "path"))),
             fixture.sourcePath);
    QCOMPARE(dbg::AsInt(dbg::At(breakpoints, "breakpoints", 0, "line")), 9);
    // The arrow and the tint on the line, and the panes came up.
    QVERIFY(HasMarker(fixture.Edit(), 9, CDebugMarks::kCurrentArrow));
    QVERIFY(HasMarker(fixture.Edit(), 9, CDebugMarks::kCurrentLine));
    QCOMPARE(fixture.Edit().DebugMarks().CurrentLine(), 8);
    QVERIFY(fixture.Debug()->Registers()->isVisible());
    QCOMPARE(fixture.Debug()->Registers()->ValueOf("AX"), QString("0B3C"));
    QCOMPARE(fixture.Debug()->Flags()->Tree()->topLevelItemCount(), 8);
    QVERIFY(fixture.frame->GetPaneText(0).contains(QStringLiteral("停在第 9 行")));
    // F5 again continues: no breakpoint further on, so the program runs to its end.
    RunEventLoopUntilIdle();
    QCOMPARE(fixture.frame->CommandAction(ID_DEBUG_GO)->text(), QStringLiteral("继续(&S)\tF5"));
    fixture.Key(Qt::Key_F5);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    QVERIFY(!HasMarker(fixture.Edit(), 9, CDebugMarks::kCurrentArrow));
}

void DebuggerIdeTest::theStepKeysMoveTheLineAsTheAdapterSays() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    fixture.Key(Qt::Key_F11); // into the call
    QVERIFY(fixture.StopsAt(13));
    QVERIFY(fixture.Debug()->Registers()->IsChanged("SP"));
    QVERIFY(!fixture.Debug()->Registers()->IsChanged("AX"));
    fixture.Key(Qt::Key_F10);
    QVERIFY(fixture.StopsAt(14));
    QVERIFY(!fixture.Debug()->Registers()->IsChanged("SP")); // only the last step's changes
    fixture.Key(Qt::Key_F10);
    QVERIFY(fixture.StopsAt(15));
    QVERIFY(fixture.Debug()->Registers()->IsChanged("AX"));
    QCOMPARE(dbg::AsInt(dbg::At(fixture.LastRequest("next"), "arguments", "threadId")), 1);
    fixture.Key(Qt::Key_F11, Qt::ShiftModifier); // out of it
    QVERIFY(fixture.StopsAt(10));
    fixture.CaretToLine(11);
    fixture.Key(Qt::Key_F10, Qt::ControlModifier); // to the caret
    QVERIFY(fixture.StopsAt(11));
    // The run to the caret left the user's breakpoints as they were.
    const dbg::Json breakpoints =
        dbg::At(fixture.LastRequest("setBreakpoints"), "arguments", "breakpoints");
    QCOMPARE(breakpoints.size(), std::size_t(1));
    QCOMPARE(dbg::AsInt(dbg::At(breakpoints, 0, "line")), 9);
    // Ctrl+Shift+F5 starts the program again, and it stops at the breakpoint.
    fixture.Key(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(fixture.StopsAt(9));
}

void DebuggerIdeTest::aBreakpointWithoutCodeStopsWhereTheAdapterSays() {
    DebugFixture fixture;
    fixture.ClickMargin(12); // "print:" holds no code; the adapter says 13
    fixture.ClickMargin(18); // nothing runs after "end start": it cannot stop there
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(13));
    QCOMPARE(fixture.Breakpoints(), (std::vector<std::int32_t>{12, 17}));
    QVERIFY(!fixture.Edit().DebugMarks().IsUnverified(12));
    QVERIFY(fixture.Edit().DebugMarks().IsUnverified(17));
    // Taken away, the hollow mark goes with it; after the session all are solid again.
    fixture.ClickMargin(18);
    QVERIFY(!fixture.Edit().DebugMarks().IsUnverified(17));
    fixture.ClickMargin(18);
    fixture.Key(Qt::Key_F5, Qt::ShiftModifier);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    QVERIFY(!fixture.Edit().DebugMarks().IsUnverified(17));
}

void DebuggerIdeTest::thePanesFollowEveryStop() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    CMemoryPane* memory = fixture.Debug()->Memory();
    QLineEdit* address = memory->AddressEdit();
    address->setFocus();
    address->selectAll();
    QTest::keyClicks(address, "msg");
    QTest::keyClick(address, Qt::Key_Return);
    TRY_VERIFY(memory->Bytes().substr(0, 6) == "Hello$");
    QCOMPARE(memory->Table()->item(0, 0)->text(), QString("48"));
    QCOMPARE(memory->Table()->item(0, 16)->text(), QString("Hello$.........."));
    QCOMPARE(memory->RowLabel(1), QString("0B3C:0010"));
    // The program writes over msg two steps on; the pane reads msg at every stop.
    fixture.Key(Qt::Key_F11);
    QVERIFY(fixture.StopsAt(13));
    fixture.Key(Qt::Key_F10);
    QVERIFY(fixture.StopsAt(14));
    fixture.Key(Qt::Key_F10);
    QVERIFY(fixture.StopsAt(15));
    QCOMPARE(memory->Table()->item(0, 0)->text(), QString("4A"));
    QCOMPARE(QString::fromStdString(dbg::AsString(dbg::At(fixture.LastRequest("readMemory"),
                                                          "arguments", "memoryReference")))
                 .isEmpty(),
             false);
    // The stack names the return address by its label and line.
    QTreeWidget* stack = fixture.Debug()->Stack()->Tree();
    QVERIFY(stack->topLevelItemCount() > 0);
    QCOMPARE(stack->topLevelItem(0)->text(1), QString("000C"));
    TRY_COMPARE(stack->topLevelItem(0)->text(2), QStringLiteral("返回到 start（第 10 行）"));
    // The data names with their values.
    TRY_VERIFY(fixture.Debug()->Variables()->ItemOf("msg"));
    QCOMPARE(fixture.Debug()->Variables()->ItemOf("msg")->text(1), QString("'Hello$'"));
}

void DebuggerIdeTest::editsInThePanesReachTheProgram() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    // A click on a flag turns it the other way.
    QTreeWidget* flags = fixture.Debug()->Flags()->Tree();
    QTreeWidgetItem* zf = fixture.Debug()->Flags()->ItemOf("ZF");
    QVERIFY(zf);
    QCOMPARE(zf->text(1), QString("NZ"));
    flags->scrollToItem(zf); // the pane may be short in a layout kept from before
    QTest::mouseClick(flags->viewport(), Qt::LeftButton, Qt::NoModifier,
                      flags->visualItemRect(zf).center());
    TRY_COMPARE(dbg::AsString(dbg::At(fixture.LastRequest("setVariable"), "arguments", "value")),
                std::string("ZR"));
    TRY_VERIFY(fixture.Debug()->Flags()->ItemOf("ZF") &&
               fixture.Debug()->Flags()->ItemOf("ZF")->text(2) == "1");
    // A double-click edits a register.
    QTreeWidget* registers = fixture.Debug()->Registers()->Tree();
    QTreeWidgetItem* bx = fixture.Debug()->Registers()->ItemOf("BX");
    registers->scrollToItem(bx);
    QRect cell = registers->visualItemRect(bx);
    cell.setLeft(registers->header()->sectionPosition(1));
    QTest::mouseClick(registers->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(registers->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QLineEdit* line = nullptr;
    TRY_VERIFY((line = registers->viewport()->findChild<QLineEdit*>()));
    line->selectAll();
    QTest::keyClicks(line, "1234");
    QTest::keyClick(line, Qt::Key_Return);
    TRY_COMPARE(dbg::AsString(dbg::At(fixture.LastRequest("setVariable"), "arguments", "name")),
                std::string("BX"));
    QCOMPARE(dbg::AsString(dbg::At(fixture.LastRequest("setVariable"), "arguments", "value")),
             std::string("1234"));
    TRY_COMPARE(fixture.Debug()->Registers()->ValueOf("BX"), QString("1234"));
    // The console runs DEBUG commands and shows their transcript.
    QLineEdit* input = fixture.Debug()->Console()->Input();
    input->setFocus();
    QTest::keyClicks(input, "d ds:0");
    QTest::keyClick(input, Qt::Key_Return);
    TRY_VERIFY(
        fixture.Debug()->Console()->Transcript()->toPlainText().contains("transcript of d ds:0"));
    QCOMPARE(dbg::AsString(dbg::At(fixture.LastRequest("evaluate"), "arguments", "context")),
             std::string("repl"));
    // Typing over a byte of memory writes it.
    QTableWidget* table = fixture.Debug()->Memory()->Table();
    TRY_VERIFY(table->item(0, 1) && table->item(0, 1)->text() == "65");
    table->setFocus();
    table->setCurrentCell(0, 1);
    QTest::keyClick(table, Qt::Key_4); // the first key opens the cell's editor
    QLineEdit* cellEditor = nullptr;
    TRY_VERIFY((cellEditor = table->viewport()->findChild<QLineEdit*>()));
    QTest::keyClick(cellEditor, Qt::Key_1);
    QCOMPARE(cellEditor->text(), QString("41"));
    QTest::keyClick(cellEditor, Qt::Key_Return);
    TRY_COMPARE(dbg::AsInt(dbg::At(fixture.LastRequest("writeMemory"), "arguments", "offset")), 1);
    QCOMPARE(dbg::AsString(dbg::At(fixture.LastRequest("writeMemory"), "arguments", "data")),
             std::string("QQ=="));
    TRY_COMPARE(fixture.Debug()->Memory()->Bytes().substr(0, 2), std::string("HA"));
}

void DebuggerIdeTest::theScreenShowsTheOutputAndTakesAKey() {
    DebugFixture fixture(kKeyScript);
    fixture.ClickMargin(10);
    fixture.Key(Qt::Key_F5);
    // The program waits for a key: it runs, and the screen shows what it printed.
    CScreenPane* screen = fixture.Debug()->Screen();
    TRY_VERIFY(fixture.Debug()->State() == dbg::SessionState::Running);
    TRY_VERIFY(!screen->Image().text.empty() && screen->Image().text[0].substr(0, 6) == U"Name? ");
    QVERIFY(screen->isVisible());
    // A click on the screen gives it the focus; the key goes to the program.
    QTest::mouseClick(screen->View(), Qt::LeftButton);
    QVERIFY(screen->View()->hasFocus());
    QTest::keyClick(screen->View(), Qt::Key_X);
    QVERIFY(fixture.StopsAt(10));
    QCOMPARE(dbg::AsString(dbg::At(fixture.LastRequest("quill/keys"), "arguments", "text")),
             std::string("x"));
    QVERIFY(screen->Image().text[0].substr(0, 7) == U"Name? x");
    // Drawn: the cell in the corner has the blue of attribute 1Eh behind it.
    const QImage picture = screen->View()->Picture();
    QCOMPARE(picture.pixelColor(1, 1), QColor(0x00, 0x00, 0xAA));
    QCOMPARE(picture.size().width() % 80, 0);
}

void DebuggerIdeTest::aMode13hPictureDraws() {
    DebugFixture fixture(kPictureScript);
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    CScreenPane* screen = fixture.Debug()->Screen();
    TRY_VERIFY(screen->Image().graphics);
    const QImage picture = screen->View()->Picture();
    QCOMPARE(picture.size(), QSize(320, 200));
    QCOMPARE(picture.pixelColor(5, 5), QColor(0, 0, 0));              // stripe 0
    QCOMPARE(picture.pixelColor(25, 5), QColor(0, 0, 0xAA));          // stripe 1
    QCOMPARE(picture.pixelColor(305, 199), QColor(0xFF, 0xFF, 0xFF)); // stripe 15
    // Shown 4:3, as a monitor shows it.
    const QRect shown = screen->View()->PictureRect();
    QVERIFY(qAbs(shown.width() * 3 - shown.height() * 4) <= 4);
}

void DebuggerIdeTest::theOutputBarSaysHowTheProgramEnded() {
    DebugFixture fixture;
    fixture.Key(Qt::Key_F5); // no breakpoint: it runs to the end
    TRY_VERIFY(fixture.OutputText().contains(QStringLiteral("程序已正常结束，返回码 0")));
    TRY_VERIFY(!fixture.Debug()->SessionActive());
}

void DebuggerIdeTest::aRuntimeErrorIsSaidWithItsLine() {
    DebugFixture fixture(kErrorScript);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(13));
    QVERIFY(fixture.OutputText().contains(
        QStringLiteral("程序在 hello.asm 第 13 行因运行错误停止：除法溢出 (divide overflow)")));
    // The adapter's note reaches the output bar as well as the console.
    QVERIFY(fixture.OutputText().contains(QStringLiteral("只能按指令调试")));
    QVERIFY(fixture.Debug()->Console()->Transcript()->toPlainText().contains(
        QStringLiteral("只能按指令调试")));
}

void DebuggerIdeTest::breakpointsSurviveARestartOfTheIde() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.ClickMargin(14);
    // A session shows the panes; their layout is kept as the output bar's is.
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    fixture.Key(Qt::Key_F5, Qt::ShiftModifier);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    QCOMPARE(fixture.frame->dockWidgetArea(fixture.Debug()->Screen()), Qt::RightDockWidgetArea);
    fixture.frame->addDockWidget(Qt::LeftDockWidgetArea, fixture.Debug()->Screen()); // moved
    // Saved under another name, they go with the file.
    const QString renamed = fixture.work + "/renamed.asm";
    fixture.doc->OnSaveDocument(renamed);
    fixture.doc->SetPathName(renamed, false);
    RunEventLoopUntilIdle();
    fixture.sourcePath = renamed;
    fixture.app.reset();
    QTest::qWait(1);
    fixture.app = std::make_unique<CQuillApp>();
    QVERIFY(fixture.app->InitInstance({QStringLiteral("quill"), fixture.sourcePath}));
    fixture.Adapt();
    QCOMPARE(fixture.Breakpoints(), (std::vector<std::int32_t>{8, 13}));
    QVERIFY(fixture.Debug()->Screen()->isVisible());
    QCOMPARE(fixture.frame->dockWidgetArea(fixture.Debug()->Screen()), Qt::LeftDockWidgetArea);
    // And they are the ones the next session gets.
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
}

void DebuggerIdeTest::shiftF5EndsTheSessionAndTheAdapter() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    const qint64 pid = fixture.Debug()->AdapterProcessId();
    QVERIFY(DebugFixture::ProcessAlive(pid));
    fixture.Key(Qt::Key_F5, Qt::ShiftModifier);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    TRY_VERIFY(!DebugFixture::ProcessAlive(pid));
    QVERIFY(
        dbg::AsBool(dbg::At(fixture.LastRequest("disconnect"), "arguments", "terminateDebuggee")));
    QVERIFY(!HasMarker(fixture.Edit(), 9, CDebugMarks::kCurrentArrow));
    // A pane closed by its button comes back with the next session.
    QVERIFY(fixture.Debug()->Screen()->isVisible());
    QTest::mouseClick(fixture.Debug()->Screen()->CloseButton(), Qt::LeftButton);
    QVERIFY(!fixture.Debug()->Screen()->isVisible());
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    QVERIFY(fixture.Debug()->Screen()->isVisible());
    fixture.Key(Qt::Key_F5, Qt::ShiftModifier);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    QVERIFY(!fixture.frame->CommandAction(ID_DEBUG_STOP)->isEnabled() ||
            (RunEventLoopUntilIdle(), !fixture.frame->CommandAction(ID_DEBUG_STOP)->isEnabled()));
}

void DebuggerIdeTest::closingTheIdeAsksAndLeavesNoAdapter() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    const qint64 pid = fixture.Debug()->AdapterProcessId();
    // No: the IDE stays, and so does the session.
    fixture.answer = PromptAnswer::No;
    fixture.frame->close();
    QCOMPARE(fixture.Messages(), QStringList{QString::fromUtf8(CDebugCommands::kCloseQuestion)});
    QVERIFY(fixture.Debug()->SessionActive());
    fixture.answer = PromptAnswer::Yes;
    QPointer<CMainFrame> frame = fixture.frame;
    frame->close();
    QVERIFY(!DebugFixture::ProcessAlive(pid));
    TRY_VERIFY(!frame);
}

void DebuggerIdeTest::buildCommandsAskWhileASessionRuns() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    fixture.answer = PromptAnswer::No;
    fixture.Key(Qt::Key_F7);
    QCOMPARE(fixture.Messages(), QStringList{QString::fromUtf8(CDebugCommands::kEndQuestion)});
    QVERIFY(fixture.Debug()->SessionActive());
    QCOMPARE(fixture.ToolCalls("tasm.exe").size(), 1); // only F5's build
    // Opening another file asks too.
    const QString other = fixture.work + "/other.asm";
    BuildFixture::WriteFile(other, "; other\r\n");
    QVERIFY(!fixture.app->OpenDocumentFile(other, true));
    QCOMPARE(fixture.Messages().size(), 2);
    QCOMPARE(fixture.doc->GetPathName(), fixture.sourcePath);
    fixture.answer = PromptAnswer::Yes;
    QVERIFY(fixture.app->OpenDocumentFile(other, true));
    QVERIFY(!fixture.Debug()->SessionActive());
    QVERIFY(fixture.Breakpoints().empty()); // the other file's, none
}

void DebuggerIdeTest::editingDuringASessionIsSaidInTheStatusBar() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    QVERIFY(
        !fixture.frame->GetPaneText(0).contains(QString::fromUtf8(CDebugCommands::kEditedNote)));
    fixture.CaretToLine(1);
    fixture.Key(Qt::Key_A);
    RunEventLoopUntilIdle();
    QVERIFY(fixture.frame->GetPaneText(0).contains(QString::fromUtf8(CDebugCommands::kEditedNote)));
}

void DebuggerIdeTest::f5AsksAsF7DoesAfterASave() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    fixture.Key(Qt::Key_F5, Qt::ShiftModifier);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    // Saved since the build: F5 asks as F7 would; No debugs the program as it is.
    fixture.CaretToLine(1);
    fixture.Key(Qt::Key_A);
    fixture.Key(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!fixture.doc->IsModified());
    BuildFixture::WriteFile(fixture.work + "/hello.exe", "MZ"); // the stand-in linker writes none
    fixture.answer = PromptAnswer::No;
    fixture.Key(Qt::Key_F5);
    QCOMPARE(fixture.Messages(), QStringList{QString::fromUtf8(CBuildCommands::kRebuildQuestion)});
    QVERIFY(fixture.StopsAt(9));
    QCOMPARE(fixture.ToolCalls("tasm.exe").size(), 1);
    fixture.Key(Qt::Key_F5, Qt::ShiftModifier);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    // Yes builds again, for the debugger.
    fixture.answer = PromptAnswer::Yes;
    fixture.Key(Qt::Key_A);
    fixture.Key(Qt::Key_S, Qt::ControlModifier);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    QCOMPARE(fixture.ToolCalls("tasm.exe").size(), 2);
    QCOMPARE(fixture.ToolCalls("tasm.exe").last(), fixture.work + "|/zi hello.asm");
    // Without a program there is nothing to debug: F5 builds, whatever All would do.
    fixture.Key(Qt::Key_F5, Qt::ShiftModifier);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    QFile::remove(fixture.work + "/hello.exe");
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    QCOMPARE(fixture.ToolCalls("tasm.exe").size(), 3);
}

void DebuggerIdeTest::the32BitRegistersComeOnRequest() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    QTreeWidget* registers = fixture.Debug()->Registers()->Tree();
    QTreeWidgetItem* ax = fixture.Debug()->Registers()->ItemOf("AX");
    QVERIFY(ax);
    QCOMPARE(ax->childCount(), 0);
    registers->setFocus();
    registers->setCurrentItem(ax);
    QTest::keyClick(registers, Qt::Key_Right); // opens the item, as a click on its arrow
    TRY_VERIFY(fixture.Debug()->Registers()->ItemOf("EAX"));
    QCOMPARE(fixture.Debug()->Registers()->ValueOf("EAX"), QString("00000B3C"));
}

void DebuggerIdeTest::hoveringARegisterShowsItsValue() {
    DebugFixture fixture;
    fixture.ClickMargin(9);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(9));
    // The mouse rests on "ax" of "mov ax, data" (line 7).
    CRichEditCtrl& edit = fixture.Edit();
    const long pos = edit.LineIndex(6) + 8;
    const QPoint at(
        static_cast<int>(edit.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)) +
            2,
        static_cast<int>(edit.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) +
            4);
    QTest::mouseMove(edit.viewport(), at);
    TRY_COMPARE(dbg::AsString(dbg::At(fixture.LastRequest("evaluate"), "arguments", "context")),
                std::string("hover"));
    QCOMPARE(dbg::AsString(dbg::At(fixture.LastRequest("evaluate"), "arguments", "expression")),
             std::string("ax"));
    TRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("ax = 0B3C"));
}

void DebuggerIdeTest::anAdapterThatBreaksDownEndsTheSession() {
    DebugFixture fixture(
        R"js({"crashOn": "next", "states": [{"line": 7}, {"line": 8}, {"line": 9}]})js");
    fixture.ClickMargin(8);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(8));
    fixture.Key(Qt::Key_F10);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    QVERIFY(fixture.OutputText().contains(QStringLiteral("调试器意外退出，调试已结束。")));
    QVERIFY(!HasMarker(fixture.Edit(), 8, CDebugMarks::kCurrentArrow));
    QVERIFY(fixture.frame->GetPaneText(0).isEmpty() ||
            !fixture.frame->GetPaneText(0).startsWith(QStringLiteral("调试")));
    // The next F5 starts afresh.
    fixture.WriteFile(fixture.scriptPath, kHelloScript);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(8));
}

void DebuggerIdeTest::anAdapterThatTalksNonsenseOrNotAtAllIsEnded() {
    DebugFixture fixture(R"js({"garbleOn": "next", "states": [{"line": 7}, {"line": 8}]})js");
    fixture.ClickMargin(7);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(7));
    qint64 pid = fixture.Debug()->AdapterProcessId();
    fixture.Key(Qt::Key_F10);
    TRY_VERIFY(!fixture.Debug()->SessionActive());
    QVERIFY(fixture.OutputText().contains(QString::fromUtf8(CDebugCommands::kGarbled)));
    QVERIFY(!DebugFixture::ProcessAlive(pid));
    // Silent at the goodbye: Shift+F5 ends it after its wait.
    BuildFixture::WriteFile(fixture.scriptPath,
                            R"js({"ignore": "terminate", "ignoreToo": "disconnect",
                                  "states": [{"line": 7}, {"line": 8}]})js");
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(7));
    pid = fixture.Debug()->AdapterProcessId();
    fixture.Key(Qt::Key_F5, Qt::ShiftModifier);
    TRY_VERIFY_WITH_TIMEOUT(!fixture.Debug()->SessionActive(), CDebugCommands::kGoodbyeMs + 3000);
    QVERIFY(!DebugFixture::ProcessAlive(pid));
}

void DebuggerIdeTest::theStopLineIsScrolledIntoView() {
    QByteArray source;
    for (int i = 0; i < 300; ++i) source += "    nop\r\n";
    DebugFixture fixture(R"js({"states": [{"line": 5}, {"line": 250}]})js", source);
    fixture.CaretToLine(250);
    fixture.Key(Qt::Key_F9);
    fixture.Edit().SetFirstVisibleLine(0);
    fixture.CaretToLine(1);
    fixture.Key(Qt::Key_F5);
    QVERIFY(fixture.StopsAt(250));
    // In rows on screen, which wrapping makes more than lines.
    CRichEditCtrl& edit = fixture.Edit();
    const long first = edit.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long rows = edit.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    const long row = edit.SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, 249UL);
    QVERIFY2(first <= row && row < first + rows,
             qPrintable(QStringLiteral("%1 %2 %3").arg(first).arg(row).arg(rows)));
}

QTEST_MAIN(DebuggerIdeTest)
#include "debugger_ide_test.moc"
