// The rich-edit operations the editor and the build commands stand on, on the bare
// widget: find forwards and backwards with their flags and range limits, columns in
// multi-byte text, selection clamping and direction, lines, the change notification and
// its bracket, undo steps, and what real keys report to the owner.

#include "platform/rich_edit.h"

#include <QTest>

namespace {

class RecordingSink : public IRichEditSink {
public:
    void OnChange() override { ++changes; }
    void OnChar(int ch) override { chars.push_back(ch); }
    void OnKeyDone() override { ++keysDone; }
    int changes = 0;
    std::vector<int> chars;
    int keysDone = 0;
};

// Positions: "mov ax, AX" is 0..9, its CR 10, "move ax" 11..17, the last CR 18.
const QByteArray kText = "mov ax, AX\rmove ax\r";

} // namespace

class RichEditOpsTest : public QObject {
    Q_OBJECT
private slots:
    void findForwards_data();
    void findForwards();
    void findBackwards_data();
    void findBackwards();
    void columnsCountCharactersNotBytes();
    void selectionsAreClampedAndKeepTheirDirection();
    void linesWithASingleCarriageReturn();
    void oneNotificationPerEditAndNoneForStyling();
    void undoStepsAndAFreshText();
    void realKeysReportToTheOwner();
};

void RichEditOpsTest::findForwards_data() {
    QTest::addColumn<QByteArray>("what");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("matchEnd");
    QTest::newRow("any case") << QByteArray("AX") << 0u << 0 << -1 << 4 << 6;
    QTest::newRow("match case") << QByteArray("AX") << FR_MATCHCASE << 0 << -1 << 8 << 10;
    QTest::newRow("part of a word") << QByteArray("mov") << 0u << 1 << -1 << 11 << 14;
    QTest::newRow("whole word only") << QByteArray("mov") << FR_WHOLEWORD << 1 << -1 << -1 << -1;
    QTest::newRow("a match must end inside the range")
        << QByteArray("ax") << 0u << 0 << 5 << -1 << -1;
    QTest::newRow("an end beyond the text is its end")
        << QByteArray("ax") << FR_MATCHCASE << 12 << 1000 << 16 << 18;
    QTest::newRow("nothing to find") << QByteArray() << 0u << 0 << -1 << -1 << -1;
    QTest::newRow("across the line break") << QByteArray("AX\rmo") << 0u << 0 << -1 << 8 << 13;
}

void RichEditOpsTest::findForwards() {
    QFETCH(QByteArray, what);
    QFETCH(unsigned, flags);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, found);
    QFETCH(int, matchEnd);
    CRichEditCtrl edit;
    edit.SetWindowText(kText);
    std::int32_t foundEnd = -1;
    QCOMPARE(edit.FindText(flags, start, end, what, &foundEnd), found);
    QCOMPARE(foundEnd, matchEnd);
}

void RichEditOpsTest::findBackwards_data() {
    QTest::addColumn<QByteArray>("what");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("found");
    QTest::newRow("from the end: the last") << QByteArray("ax") << 0u << -1 << 0 << 16;
    QTest::newRow("a match must end at or before from") << QByteArray("ax") << 0u << 17 << 0 << 8;
    QTest::newRow("match case") << QByteArray("ax") << FR_MATCHCASE << 17 << 0 << 4;
    QTest::newRow("and start at or after to") << QByteArray("ax") << FR_MATCHCASE << 17 << 5 << -1;
    QTest::newRow("whole word") << QByteArray("mov") << FR_WHOLEWORD << -1 << 0 << 0;
}

void RichEditOpsTest::findBackwards() {
    QFETCH(QByteArray, what);
    QFETCH(unsigned, flags);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, found);
    CRichEditCtrl edit;
    edit.SetWindowText(kText);
    std::int32_t matchEnd = -1;
    QCOMPARE(edit.FindTextBackward(flags, from, to, what, &matchEnd), found);
    if (found >= 0) QCOMPARE(matchEnd, found + static_cast<int>(what.size()));
}

void RichEditOpsTest::columnsCountCharactersNotBytes() {
    CRichEditCtrl edit;
    edit.SetWindowText("中文x\rab");
    QCOMPARE(edit.GetTextLength(), 10); // two three-byte characters, x, CR, a, b
    QCOMPARE(edit.ColumnOf(0), 0);
    QCOMPARE(edit.ColumnOf(6), 2);
    QCOMPARE(edit.ColumnOf(7), 3);
    QCOMPARE(edit.ColumnOf(9), 1); // the second line counts from its own start
}

void RichEditOpsTest::selectionsAreClampedAndKeepTheirDirection() {
    CRichEditCtrl edit;
    edit.SetWindowText(kText);
    std::int32_t start = 0, end = 0;
    edit.SetSel(0, -1);
    edit.GetSel(start, end);
    QCOMPARE(std::pair(start, end), std::pair(0, 19));
    QCOMPARE(edit.GetSelText(), kText);
    edit.SetSel(11, 1000);
    edit.GetSel(start, end);
    QCOMPARE(std::pair(start, end), std::pair(11, 19));
    edit.SetSel(10, 3); // a start after the end becomes the end
    edit.GetSel(start, end);
    QCOMPARE(std::pair(start, end), std::pair(3, 3));
    edit.SetSel(-5, 3);
    edit.GetSel(start, end);
    QCOMPARE(std::pair(start, end), std::pair(0, 3));

    // The caret before the anchor: the selection is the same, its direction kept.
    edit.SetAnchorAndCaret(8, 2);
    std::int32_t anchor = 0, caret = 0;
    edit.GetAnchorAndCaret(anchor, caret);
    QCOMPARE(std::pair(anchor, caret), std::pair(8, 2));
    edit.GetSel(start, end);
    QCOMPARE(std::pair(start, end), std::pair(2, 8));
    QCOMPARE(edit.GetSelText(), QByteArray("v ax, "));
    QCOMPARE(edit.GetTextRange(16, 1000), QByteArray("ax\r"));
}

void RichEditOpsTest::linesWithASingleCarriageReturn() {
    CRichEditCtrl edit;
    edit.SetWindowText(kText);
    QCOMPARE(edit.GetLineCount(), 3); // the text ends in a break: an empty last line
    QCOMPARE(edit.LineIndex(1), 11);
    QCOMPARE(edit.LineIndex(2), 19);
    QCOMPARE(edit.LineLength(0), 10); // without its break
    QCOMPARE(edit.LineLength(2), 0);
    QCOMPARE(edit.LineFromChar(10), 0); // the break belongs to its line
    QCOMPARE(edit.LineFromChar(11), 1);
    edit.SetSel(13, 13);
    QCOMPARE(edit.LineFromChar(-1), 1); // -1: the caret's line
    QCOMPARE(edit.LineIndex(-1), 11);
    QCOMPARE(edit.LineLength(-1), 7);
}

void RichEditOpsTest::oneNotificationPerEditAndNoneForStyling() {
    CRichEditCtrl edit;
    RecordingSink sink;
    edit.SetSink(&sink);
    edit.SetWindowText(kText);
    QCOMPARE(sink.changes, 1);
    edit.SetSel(0, 0);
    edit.ReplaceSel("; ");
    QCOMPARE(sink.changes, 2);
    // Inside a bracket the edits are told once, at its end.
    edit.BeginEdit();
    edit.ReplaceSel("a");
    edit.ReplaceSel("b");
    edit.SetSel(0, 2);
    edit.ReplaceSel(QByteArray());
    QCOMPARE(sink.changes, 2);
    edit.EndEdit();
    QCOMPARE(sink.changes, 3);
    QCOMPARE(edit.StreamOut(), "ab" + kText);

    // Styling is no edit: no notification, and nothing to undo.
    edit.SetWindowText(kText);
    const int before = sink.changes;
    CHARFORMAT red = edit.GetDefaultCharFormat();
    red.dwMask = CFM_COLOR;
    red.dwEffects = 0;
    red.crTextColor = 0x0000FF;
    edit.SuspendUndo();
    edit.ApplyCharFormat(0, 3, red);
    edit.ResumeUndo();
    QTest::qWait(1); // an edit from outside a bracket would be told from the event loop
    QCOMPARE(sink.changes, before);
    QVERIFY(!edit.CanUndo());
    QCOMPARE(edit.GetCharFormatAt(1).crTextColor, 0x0000FFu);

    // Without the change bit in the event mask the owner hears nothing.
    edit.SetEventMask(0);
    edit.ReplaceSel("x");
    QTest::qWait(1);
    QCOMPARE(sink.changes, before);
    edit.SetEventMask(ENM_CHANGE);
    edit.ReplaceSel("y");
    QCOMPARE(sink.changes, before + 1);
}

void RichEditOpsTest::undoStepsAndAFreshText() {
    CRichEditCtrl edit;
    edit.SetWindowText(kText);
    QVERIFY(!edit.CanUndo()); // a new text starts a new history
    edit.SetSel(0, 3);
    edit.ReplaceSel("MOV");
    edit.SetSel(19, 19);
    edit.ReplaceSel("int 21h");
    QVERIFY(edit.CanUndo());
    edit.Undo(); // one step per replacement
    QCOMPARE(edit.StreamOut(), "MOV ax, AX\rmove ax\r");
    QVERIFY(edit.CanRedo());
    edit.Redo();
    QCOMPARE(edit.StreamOut(), "MOV ax, AX\rmove ax\rint 21h");

    // A step brackets several replacements into one.
    edit.BeginUndoStep();
    edit.SetSel(0, 0);
    edit.ReplaceSel("; one\r");
    edit.ReplaceSel("; two\r");
    edit.EndUndoStep();
    edit.Undo();
    QCOMPARE(edit.StreamOut(), "MOV ax, AX\rmove ax\rint 21h");

    edit.SetWindowText("new");
    QVERIFY(!edit.CanUndo());
    QVERIFY(!edit.CanRedo());
    std::int32_t start = -1, end = -1;
    edit.GetSel(start, end);
    QCOMPARE(std::pair(start, end), std::pair(0, 0)); // the caret at the start
}

void RichEditOpsTest::realKeysReportToTheOwner() {
    CRichEditCtrl edit;
    RecordingSink sink;
    edit.SetSink(&sink);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    QCOMPARE(sink.changes, 2);
    QCOMPARE(sink.keysDone, 2);
    QVERIFY(sink.chars.empty());
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(sink.chars, std::vector<int>{13});
    QCOMPARE(sink.keysDone, 3);
    QCOMPARE(edit.StreamOut(), QByteArray("ab\r")); // a single CR for the break
    // A key that changes nothing reports its end but no change.
    const int changes = sink.changes;
    QTest::keyClick(&edit, Qt::Key_Left);
    QCOMPARE(sink.keysDone, 4);
    QCOMPARE(sink.changes, changes);
    // Enter and what follows it undo together.
    edit.Undo();
    QCOMPARE(edit.StreamOut(), QByteArray("ab"));
}

QTEST_MAIN(RichEditOpsTest)
#include "rich_edit_ops_test.moc"
