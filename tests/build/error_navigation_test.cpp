// A real double-click on an output line takes the real editor to the line it names.

#include "build/build_commands.h"
#include "build/build_ids.h"
#include "build/core/error_line.h"
#include "build_fixture.h"
#include "editor/new_doc_dlg.h"
#include "platform/standard_ids.h"
#include "platform/status_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

namespace {

// Lines "line 1" ... "line N"; with `padding`, each ends in that many words, enough to
// wrap over several rows of the editor.
QByteArray SourceLine(int number, int padding) {
    QByteArray line = "line " + QByteArray::number(number);
    for (int i = 0; i < padding; ++i) line += " word";
    return line;
}

// The last line ends in a line break too, so the editor counts an empty line after it. A source of
// 80 lines is therefore 81 editor lines, the number the undo cases below check for.
QByteArray NumberedSource(int lines, int padding = 0) {
    QByteArray text;
    for (int i = 1; i <= lines; ++i) text += SourceLine(i, padding) + "\r\n";
    return text;
}

// Double-clicks the middle of output line `line` (counted from 0).
void DoubleClickOutputLine(CLogEdit* edit, int line) {
    QTextCursor cursor(edit->document()->findBlockByNumber(line));
    // Three characters in, the click lands inside the text and not on its left edge. cursorRect
    // gives viewport coordinates, which is why the clicks go to the viewport and not to the edit
    // itself.
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    const QPoint point = edit->cursorRect(cursor).center();
    // The first click places the caret; the second arrives as the double-click.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

// Counts source lines even when word wrap is on, unlike SCI_GETFIRSTVISIBLELINE, which counts
// display rows.
int FirstVisibleLine(CRichEditCtrl& edit) {
    return edit.GetFirstVisibleLine();
}

// For a wholly selected line the text ends in a single "\r", although the sources are written with
// "\r\n"; the comparisons below rely on that.
QByteArray SelectedText(CRichEditCtrl& edit) {
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    return edit.GetTextRange(start, end);
}

// Real keys at a place in the editor: "\r" is Enter.
void TypeAt(CRichEditCtrl& edit, int line, int column, const QByteArray& keys) {
    const int pos = edit.LineIndex(line) + column;
    edit.SetSel(pos, pos);
    for (const char key : keys) {
        if (key == '\r')
            QTest::keyClick(edit.viewport(), Qt::Key_Return);
        else
            QTest::keyClicks(edit.viewport(), QString(QChar(key)));
    }
}

// Selects [from line start, to line start) and deletes it with the Delete key.
void DeleteLines(CRichEditCtrl& edit, int from, int to) {
    edit.SetSel(edit.LineIndex(from), edit.LineIndex(to));
    QTest::keyClick(edit.viewport(), Qt::Key_Delete);
}

} // namespace

class ErrorNavigationTest : public QObject {
    Q_OBJECT

    // One IDE for all the rows of the current test, each of which opens a fresh source
    // (BuildFixture::OpenFresh); it goes before the next test starts.
    BuildFixture& SharedFixture() {
        // Made at the first call in a test and kept for its later rows. The test's name is noted
        // at the same time, as init() needs it to tell a new row from a new test.
        if (!m_shared) {
            m_shared = std::make_unique<BuildFixture>();
            m_sharedBy = QTest::currentTestFunction();
        }
        return *m_shared;
    }
    std::unique_ptr<BuildFixture> m_shared;
    QByteArray m_sharedBy; // the test whose rows share it

private slots:
    // QTest calls this before each data row, not just before each test function, so an
    // unconditional reset would build a new IDE for every row. The names are compared by content.
    void init() {
        if (m_shared && m_sharedBy != QTest::currentTestFunction()) m_shared.reset();
    }
    // After the last test no further init() comes to release the shared IDE.
    void cleanupTestCase() { m_shared.reset(); }
    void messageLinesSelectTheirSourceLine_data();
    void messageLinesSelectTheirSourceLine();
    void otherLinesLeaveTheEditorAlone_data();
    void otherLinesLeaveTheEditorAlone();
    void editsSinceTheCompileAreFollowed_data();
    void editsSinceTheCompileAreFollowed();
    void messagesAboutOtherFilesOpenThem_data();
    void messagesAboutOtherFilesOpenThem();
};

void ErrorNavigationTest::messageLinesSelectTheirSourceLine_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lineShift");
    QTest::addColumn<int>("selected"); // editor line, from 0
    QTest::addColumn<int>("firstVisible");
    QTest::addColumn<int>("padding"); // words that make every source line wrap
    QTest::newRow("warning near the top")
        << "*Warning* hello.asm(3) Operand size" << 0 << 2 << 0 << 0;
    // The target is shown with three lines above it: 39 - 3 = 36 is the first visible line.
    QTest::newRow("error further down")
        << "**Error** hello.asm(40) Undefined symbol" << 0 << 39 << 36 << 0;
    // The line-shift counter is a record only: edits are followed by the line tracker.
    QTest::newRow("counter says two lines deleted")
        << "**Error** hello.asm(40) x" << 2 << 39 << 36 << 0;
    QTest::newRow("counter says one line added")
        << "**Error** hello.asm(40) x" << -1 << 39 << 36 << 0;
    // File names match whatever their case, while the "**Error**" marker does not; see the
    // lower-case row of the next test.
    QTest::newRow("the file named in capitals")
        << "**Error** HELLO.ASM(40) x" << 0 << 39 << 36 << 0;
    QTest::newRow("no file named") << "**Error** (40) x" << 0 << 39 << 36 << 0;
    // Word wrap is on: the scroll and the selection still count source lines, not rows.
    QTest::newRow("wrapped source lines") << "**Error** hello.asm(40) x" << 0 << 39 << 36 << 60;
}

void ErrorNavigationTest::messageLinesSelectTheirSourceLine() {
    QFETCH(QString, message);
    QFETCH(int, lineShift);
    QFETCH(int, selected);
    QFETCH(int, firstVisible);
    QFETCH(int, padding);
    BuildFixture& fixture = SharedFixture();
    fixture.OpenFresh(NumberedSource(80, padding));
    CRichEditCtrl& edit = fixture.view->GetRichEditCtrl();
    fixture.frame->resize(900, 700);
    QVERIFY(QTest::qWaitForWindowExposed(fixture.frame));
    QCOMPARE(FirstVisibleLine(edit), 0); // as opened: the scroll below is this row's
    // Set to something other than 0 in two rows to show that it has no effect: if it were applied,
    // 39 would turn into 37 or 41 for a shift of 2.
    fixture.view->m_lineShift = lineShift;
    fixture.Output()->SetWindowText("Assembling file:   hello.asm\n" + message +
                                    "\nError messages:    1\n");

    DoubleClickOutputLine(fixture.Output(), 1);
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    QCOMPARE(start, edit.LineIndex(selected));
    QCOMPARE(end, edit.LineIndex(selected + 1));
    QCOMPARE(edit.GetTextRange(start, end), SourceLine(selected + 1, padding) + "\r");
    if (padding > 0) // the lines above the target do take more than one row each
        QVERIFY(edit.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE) > firstVisible);
    QCOMPARE(FirstVisibleLine(edit), firstVisible);
    // Navigation only: the output edit does not select the clicked word.
    QVERIFY(!fixture.Output()->textCursor().hasSelection());
}

void ErrorNavigationTest::otherLinesLeaveTheEditorAlone_data() {
    QTest::addColumn<QString>("message");
    // It names a file and a line in parentheses, but has no "**Error**" or "*Warning*" marker.
    QTest::newRow("linker message") << "Error: Undefined symbol START in module hello.asm(3)";
    // The 256 leading characters put the marker at index 256, just past the part that is searched.
    QTest::newRow("marker beyond 255 characters") << QString(256, 'x') + "**Error** hello.asm(3) x";
    QTest::newRow("lower-case marker") << "**error** hello.asm(3) x";
}

void ErrorNavigationTest::otherLinesLeaveTheEditorAlone() {
    QFETCH(QString, message);
    BuildFixture fixture(NumberedSource(20));
    CRichEditCtrl& edit = fixture.view->GetRichEditCtrl();
    // A selection that starts inside the first line, which no jump to a whole line could produce.
    // Finding it unchanged shows that the double-click did nothing to the editor.
    edit.SetSel(5, 7);
    fixture.Output()->SetWindowText("header\n" + message + "\n");
    DoubleClickOutputLine(fixture.Output(), 1);
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    QCOMPARE(start, 5);
    QCOMPARE(end, 7);
}

namespace {
// What is done to the source between the compile and the double-click. Each value has its case in
// the switch of editsSinceTheCompileAreFollowed.
enum class Edit {
    None,
    TypedAbove,
    TypedBelow,
    TypedOnTheLine,
    EnterInTheLine,
    PastedAbove,
    DeletedAbove,
    DeletedAboveFromALineEnd,
    LineDeleted,
    BlockAroundDeleted,
    DeletionUndone,
    JoinedToTheLineAbove,
    JoinUndone,
    FileOpenedAgain,
    OtherFileOpened,
    NewDocument,
};
} // namespace
// Lets the enum be the type of a test data column, which is stored in a QVariant. The macro has to
// stand at global scope, so the namespace is closed before it and opened again later.
Q_DECLARE_METATYPE(Edit)

void ErrorNavigationTest::editsSinceTheCompileAreFollowed_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("padding");     // words that make every source line wrap
    QTest::addColumn<QByteArray>("line"); // the text of the line selected
    const QByteArray error = "line 40";
    QTest::newRow("no edit") << Edit::None << 0 << error;
    QTest::newRow("a line typed above") << Edit::TypedAbove << 0 << error;
    QTest::newRow("lines typed below") << Edit::TypedBelow << 0 << error;
    QTest::newRow("the error line edited") << Edit::TypedOnTheLine << 0 << QByteArray("lineX 40");
    // Enter at column 4 leaves "line" on the old line and moves " 40" to a new one; the message
    // stays with the first part.
    QTest::newRow("the error line split") << Edit::EnterInTheLine << 0 << QByteArray("line");
    QTest::newRow("lines pasted above") << Edit::PastedAbove << 0 << error;
    QTest::newRow("lines deleted above") << Edit::DeletedAbove << 0 << error;
    QTest::newRow("lines deleted above from a line end")
        << Edit::DeletedAboveFromALineEnd << 0 << error;
    // A deleted line gives the nearest line that remains: the one after it.
    QTest::newRow("the error line deleted") << Edit::LineDeleted << 0 << QByteArray("line 41");
    QTest::newRow("a block around it deleted")
        << Edit::BlockAroundDeleted << 0 << QByteArray("line 44");
    QTest::newRow("a deletion undone") << Edit::DeletionUndone << 0 << error;
    QTest::newRow("the error line joined to the one above")
        << Edit::JoinedToTheLineAbove << 0 << QByteArray("line 39line 40");
    QTest::newRow("a join undone") << Edit::JoinUndone << 0 << error;
    QTest::newRow("the file opened again") << Edit::FileOpenedAgain << 0 << error;
    // The message's file is opened again, and its line selected as it stands in the file.
    QTest::newRow("another file opened") << Edit::OtherFileOpened << 0 << error;
    QTest::newRow("a new document") << Edit::NewDocument << 0 << error;
    QTest::newRow("wrapped lines, lines typed and pasted above")
        << Edit::PastedAbove << 60 << SourceLine(40, 60);
    QTest::newRow("wrapped lines, lines deleted above")
        << Edit::DeletedAbove << 60 << SourceLine(40, 60);
}

// Compile (real relay, stand-in assembler), edit with real keys, double-click the message.
void ErrorNavigationTest::editsSinceTheCompileAreFollowed() {
    QFETCH(Edit, edit);
    QFETCH(int, padding);
    QFETCH(QByteArray, line);
    BuildFixture& fixture = SharedFixture();
    fixture.OpenFresh(NumberedSource(80, padding));
    CRichEditCtrl& editor = fixture.view->GetRichEditCtrl();
    fixture.frame->resize(900, 700);
    fixture.frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fixture.frame));
    fixture.SetToolOutput("tasm.exe", "Assembling file:   hello.asm\n"
                                      "**Error** hello.asm(40) Undefined symbol\n"
                                      "Error messages:    1\n");
    fixture.Command(build_ids::ID_BUILD_COMPILE);
    TRY_VERIFY_WITH_TIMEOUT(fixture.OutputText().contains("**Error**"), 5000);
    editor.setFocus();

    switch (edit) {
    case Edit::None:
        break;
    case Edit::TypedAbove:
        TypeAt(editor, 9, 0, "nop\r");
        break;
    case Edit::TypedBelow:
        TypeAt(editor, 59, 0, "a\rb\rc\r");
        break;
    case Edit::TypedOnTheLine:
        TypeAt(editor, 39, 4, "X");
        break;
    case Edit::EnterInTheLine:
        TypeAt(editor, 39, 4, "\r");
        break;
    case Edit::PastedAbove:
        QApplication::clipboard()->setText(QStringLiteral("a\nb\nc\nd\n"));
        TypeAt(editor, 5, 0, "");
        QTest::keyClick(editor.viewport(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor.GetLineCount(), 85);
        break;
    case Edit::DeletedAbove:
        DeleteLines(editor, 10, 15);
        break;
    case Edit::DeletedAboveFromALineEnd: {
        const int from = editor.LineIndex(9) + editor.LineLength(9);
        editor.SetSel(from, editor.LineIndex(14) + editor.LineLength(14));
        QTest::keyClick(editor.viewport(), Qt::Key_Delete);
        break;
    }
    case Edit::LineDeleted:
        DeleteLines(editor, 39, 40);
        break;
    case Edit::BlockAroundDeleted:
        DeleteLines(editor, 37, 43);
        break;
    case Edit::DeletionUndone:
        DeleteLines(editor, 30, 45);
        QTest::keyClick(editor.viewport(), Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(editor.GetLineCount(), 81);
        break;
    case Edit::JoinedToTheLineAbove:
        TypeAt(editor, 39, 0, "");
        QTest::keyClick(editor.viewport(), Qt::Key_Backspace);
        break;
    case Edit::JoinUndone:
        TypeAt(editor, 39, 0, "");
        QTest::keyClick(editor.viewport(), Qt::Key_Backspace);
        QTest::keyClick(editor.viewport(), Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(editor.GetLineCount(), 81);
        break;
    case Edit::FileOpenedAgain:
        TypeAt(editor, 9, 0, "nop\r"); // not saved: the file on disk is what was compiled
        QVERIFY(fixture.app->OpenDocumentFile(fixture.sourcePath, false));
        break;
    case Edit::OtherFileOpened: {
        const QString other = fixture.work + "/other.asm";
        BuildFixture::WriteFile(other, NumberedSource(7));
        QVERIFY(fixture.app->OpenDocumentFile(other, false));
        QCOMPARE(fixture.doc->GetPathName(), other);
        break;
    }
    case Edit::NewDocument:
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<CNewDocDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
        });
        fixture.app->OnCmdMsg(afx_ids::ID_FILE_NEW, nullptr); // File, New: a blank document
        QVERIFY(fixture.doc->GetPathName().isEmpty());
        break;
    }

    DoubleClickOutputLine(fixture.Output(), 1);
    QCOMPARE(fixture.doc->GetPathName(), fixture.sourcePath);
    QCOMPARE(SelectedText(editor), line + "\r");
}

namespace {
// Selected: the message's file is open with its line selected. NothingChanged: the document and
// the selection are as they were before the double-click.
enum class Then { Selected, NothingChanged };
} // namespace
Q_DECLARE_METATYPE(Then)
Q_DECLARE_METATYPE(PromptAnswer)

void ErrorNavigationTest::messagesAboutOtherFilesOpenThem_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("modified");       // the open document has unsaved edits
    QTest::addColumn<PromptAnswer>("answer"); // to the question about saving them
    QTest::addColumn<Then>("then");
    QTest::addColumn<QString>("document"); // open afterwards, in the work folder
    QTest::addColumn<QByteArray>("line");  // selected afterwards
    const QByteArray include = "inc 3";
    QTest::newRow("an included file") << "**Error** io.inc(3) Undefined symbol" << false
                                      << PromptAnswer::Yes << Then::Selected << "io.inc" << include;
    // The expected path has the name as it is spelled on disk, not in the capitals of the message.
    QTest::newRow("named in capitals") << "*Warning* IO.INC(3) x" << false << PromptAnswer::Yes
                                       << Then::Selected << "io.inc" << include;
    QTest::newRow("a fatal message") << "**Error** **Fatal** io.inc(3) Nested too deeply" << false
                                     << PromptAnswer::Yes << Then::Selected << "io.inc" << include;
    // The backslash has to be read as a folder separator. The two files named io.inc differ in
    // their text, so "lib 2" shows that the one in lib was opened.
    QTest::newRow("in a folder, DOS separators")
        << "**Error** lib\\io.inc(2) x" << false << PromptAnswer::Yes << Then::Selected
        << "lib/io.inc" << QByteArray("lib 2");
    QTest::newRow("modified, saved first") << "**Error** io.inc(3) x" << true << PromptAnswer::Yes
                                           << Then::Selected << "io.inc" << include;
    QTest::newRow("modified, not saved") << "**Error** io.inc(3) x" << true << PromptAnswer::No
                                         << Then::Selected << "io.inc" << include;
    // Cancel stops the jump altogether: hello.asm stays open, still modified, with its selection
    // kept.
    QTest::newRow("modified, cancelled") << "**Error** io.inc(3) x" << true << PromptAnswer::Cancel
                                         << Then::NothingChanged << "hello.asm" << QByteArray();
    QTest::newRow("a file that is not there")
        << "**Error** gone.inc(3) x" << false << PromptAnswer::Yes << Then::NothingChanged
        << "hello.asm" << QByteArray();
    // The last part of the path is the name of the open document, but the folder is another one,
    // so the message must not be taken to mean the open file.
    QTest::newRow("parentheses in the folder")
        << "**Error** /w/a(12)/hello.asm(40) x" << false << PromptAnswer::Yes
        << Then::NothingChanged << "hello.asm" << QByteArray();
}

// A message about an INCLUDEd file opens that file (with the usual question about the open
// document's edits) and selects its line; a file that cannot be found changes nothing, and
// the status bar says why.
void ErrorNavigationTest::messagesAboutOtherFilesOpenThem() {
    QFETCH(QString, message);
    QFETCH(bool, modified);
    QFETCH(PromptAnswer, answer);
    QFETCH(Then, then);
    QFETCH(QString, document);
    QFETCH(QByteArray, line);
    BuildFixture& fixture = SharedFixture();
    fixture.OpenFresh(NumberedSource(20));
    CRichEditCtrl& editor = fixture.view->GetRichEditCtrl();
    // mkpath also succeeds when the folder exists, and the files are written anew for each row, so
    // the rows can share one work folder.
    QVERIFY(QDir(fixture.work).mkpath("lib"));
    BuildFixture::WriteFile(fixture.work + "/io.inc", "inc 1\r\ninc 2\r\ninc 3\r\ninc 4\r\n");
    BuildFixture::WriteFile(fixture.work + "/lib/io.inc", "lib 1\r\nlib 2\r\n");
    fixture.SetToolOutput("tasm.exe", "Assembling file:   hello.asm\n" + message.toUtf8() + "\n");
    fixture.Command(build_ids::ID_BUILD_COMPILE);
    TRY_VERIFY_WITH_TIMEOUT(fixture.OutputText().contains(message), 5000);
    // Typed after the compile, so the document is unmodified while that runs. The selection is set
    // afterwards, because typing moves the caret.
    if (modified) TypeAt(editor, 0, 0, "; edited\r");
    editor.SetSel(5, 7);
    fixture.answer = answer;
    // Empties the status bar, so that the text read at the end comes from this double-click.
    fixture.frame->SetMessageText(QString());

    DoubleClickOutputLine(fixture.Output(), 1);
    QCOMPARE(fixture.doc->GetPathName(), fixture.work + "/" + document);
    // The question about saving is the one message expected, and only with unsaved edits. A
    // missing file is reported in the status bar and adds none.
    QCOMPARE(fixture.Messages().size(), modified ? 1 : 0);
    // Just the cancelled row ends modified; after Yes or No another, unedited document is open.
    QCOMPARE(fixture.doc->IsModified(), modified && then == Then::NothingChanged);
    // Yes has to write the edits to hello.asm before the other file opens; the Enter typed as "\r"
    // is "\r\n" on disk. With No the file still starts with its first compiled line.
    if (modified && answer == PromptAnswer::Yes)
        QVERIFY(BuildFixture::ReadFile(fixture.sourcePath).startsWith("; edited\r\n"));
    if (modified && answer == PromptAnswer::No)
        QVERIFY(BuildFixture::ReadFile(fixture.sourcePath).startsWith("line 1\r\n"));
    if (then == Then::Selected) {
        QCOMPARE(SelectedText(editor), line + "\r");
        return;
    }
    std::int32_t start = 0, end = 0;
    editor.GetSel(start, end);
    QCOMPARE(start, 5);
    QCOMPARE(end, 7);
    const QString status = fixture.frame->m_wndStatusBar->GetPaneText(0);
    // The cancelled row is left out, as its file exists and the missing-file text does not apply.
    if (answer != PromptAnswer::Cancel) {
        // The file and line are taken from the message by the build code's own functions.
        // MessageLine counts from 0, so for gone.inc(3) it gives 2 and the status bar shows 3.
        // value() throws if the message names no line.
        const QString named = QString::fromStdString(build::MessageFile(message.toStdString()));
        QCOMPARE(status, QString::fromUtf8(CBuildCommands::kMessageFileMissing)
                             .arg(named)
                             .arg(build::MessageLine(message.toStdString()).value() + 1));
    }
}

QTEST_MAIN(ErrorNavigationTest)
#include "error_navigation_test.moc"
