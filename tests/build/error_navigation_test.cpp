// A real double-click on an output line takes the real editor to the line it names.

#include "build_fixture.h"

#include <QTest>
#include <QTextBlock>

namespace {

// Lines "line 1" ... "line N"; with `padding`, each ends in that many words, enough to
// wrap over several rows of the editor.
QByteArray SourceLine(int number, int padding) {
    QByteArray line = "line " + QByteArray::number(number);
    for (int i = 0; i < padding; ++i) line += " word";
    return line;
}

QByteArray NumberedSource(int lines, int padding = 0) {
    QByteArray text;
    for (int i = 1; i <= lines; ++i) text += SourceLine(i, padding) + "\r\n";
    return text;
}

// Double-clicks the middle of output line `line` (counted from 0).
void DoubleClickOutputLine(CLogEdit* edit, int line) {
    QTextCursor cursor(edit->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    const QPoint point = edit->cursorRect(cursor).center();
    // The first click places the caret; the second arrives as the double-click.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

int FirstVisibleLine(CRichEditCtrl& edit) {
    return edit.GetFirstVisibleLine();
}

} // namespace

class ErrorNavigationTest : public QObject {
    Q_OBJECT
private slots:
    void messageLinesSelectTheirSourceLine_data();
    void messageLinesSelectTheirSourceLine();
    void otherLinesLeaveTheEditorAlone_data();
    void otherLinesLeaveTheEditorAlone();
};

void ErrorNavigationTest::messageLinesSelectTheirSourceLine_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lineShift");
    QTest::addColumn<int>("selected"); // editor line, from 0
    QTest::addColumn<int>("firstVisible");
    QTest::addColumn<int>("padding"); // words that make every source line wrap
    QTest::newRow("warning near the top")
        << "*Warning* hello.asm(3) Operand size" << 0 << 2 << 0 << 0;
    QTest::newRow("error further down")
        << "**Error** hello.asm(40) Undefined symbol" << 0 << 39 << 36 << 0;
    QTest::newRow("two lines deleted since") << "**Error** hello.asm(40) x" << 2 << 37 << 34 << 0;
    QTest::newRow("one line added since") << "**Error** hello.asm(40) x" << -1 << 40 << 37 << 0;
    QTest::newRow("parentheses in the folder")
        << "**Error** /w/a(12)/hello.asm(40) x" << 0 << 11 << 8 << 0;
    // Word wrap is on: the scroll and the selection still count source lines, not rows.
    QTest::newRow("wrapped source lines") << "**Error** hello.asm(40) x" << 0 << 39 << 36 << 60;
}

void ErrorNavigationTest::messageLinesSelectTheirSourceLine() {
    QFETCH(QString, message);
    QFETCH(int, lineShift);
    QFETCH(int, selected);
    QFETCH(int, firstVisible);
    QFETCH(int, padding);
    BuildFixture fixture(NumberedSource(80, padding));
    CRichEditCtrl& edit = fixture.view->GetRichEditCtrl();
    fixture.frame->resize(900, 700);
    QVERIFY(QTest::qWaitForWindowExposed(fixture.frame));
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
    QTest::newRow("linker message") << "Error: Undefined symbol START in module hello.asm(3)";
    QTest::newRow("marker beyond 255 characters") << QString(256, 'x') + "**Error** hello.asm(3) x";
    QTest::newRow("lower-case marker") << "**error** hello.asm(3) x";
}

void ErrorNavigationTest::otherLinesLeaveTheEditorAlone() {
    QFETCH(QString, message);
    BuildFixture fixture(NumberedSource(20));
    CRichEditCtrl& edit = fixture.view->GetRichEditCtrl();
    edit.SetSel(5, 7);
    fixture.Output()->SetWindowText("header\n" + message + "\n");
    DoubleClickOutputLine(fixture.Output(), 1);
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    QCOMPARE(start, 5);
    QCOMPARE(end, 7);
}

QTEST_MAIN(ErrorNavigationTest)
#include "error_navigation_test.moc"
