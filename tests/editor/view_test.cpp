// The editor view with real key and mouse events: indentation, panes, colouring, undo,
// paste and the context menu.

#include "editor/editor_ids.h"
#include "editor_fixture.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// Colours are compared with the crTextColor the editor reports for a single character. kBase is
// plain black, the colour of text that is neither a keyword nor a comment.
constexpr COLORREF kInstruction = RGB(0, 0, 255);
constexpr COLORREF kComment = RGB(0, 170, 0);
constexpr COLORREF kBase = RGB(0, 0, 0);
} // namespace

class ViewTest : public QObject {
    Q_OBJECT
private slots:
    void enterCopiesIndent_data();
    void enterCopiesIndent();
    void enterIsOneUndoStep();
    void clickFillsCaretPane_data();
    void clickFillsCaretPane();
    void clickOnWrappedRowCountsSourceLine();
    void keysMoveTheCaretPane_data();
    void keysMoveTheCaretPane();
    void newAndOpenShowTheCaretAtTheStart();
    void caretPaneFollowsWhateverMovesTheCaret_data();
    void caretPaneFollowsWhateverMovesTheCaret();
    void insertPaneFollowsToggle();
    void typingColoursCaretLine();
    void undoAfterTypingRestoresTextAndColour();
    void pasteRecoloursAndLeavesCaretAfterThePaste();
    void aLargeTextWrapsTheLinesItShows();
    void pasteInALongFileKeepsTheView_data();
    void pasteInALongFileKeepsTheView();
    void contextMenuEnabling_data();
    void contextMenuEnabling();
    void contextMenuItemChosenWithEitherButton_data();
    void contextMenuItemChosenWithEitherButton();
    void frameShortcutsAreNotEaten();
};

// The expected caret is the old caret plus one for the '\r' plus the length of the copied indent.
// For "two tabs" that is 11 + 1 + 2 = 14, and for the unindented label it is 13 + 1 = 14.
void ViewTest::enterCopiesIndent_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("expectedCaret");
    QTest::newRow("two tabs") << QByteArray("\t\tmov ax,bx") << 11
                              << QByteArray("\t\tmov ax,bx\r\t\t") << 14;
    QTest::newRow("label in column 0")
        << QByteArray("L1: mov ax,bx") << 13 << QByteArray("L1: mov ax,bx\r") << 14;
    // A line of blanks is all indent, so the whole line is repeated: 3 + 1 + 3 = 7.
    QTest::newRow("only blanks") << QByteArray(" \t ") << 3 << QByteArray(" \t \r \t ") << 7;
    QTest::newRow("first line") << QByteArray("  nop\rret") << 5 << QByteArray("  nop\r  \rret")
                                << 8;
    // The caret stands after "mov ", so the rest of the line moves down and the four blanks go in
    // front of it: 8 + 1 + 4 = 13.
    QTest::newRow("split line") << QByteArray("    mov ax,bx") << 8
                                << QByteArray("    mov \r    ax,bx") << 13;
}

void ViewTest::enterCopiesIndent() {
    QFETCH(QByteArray, text);
    QFETCH(int, caret);
    QFETCH(QByteArray, expected);
    QFETCH(int, expectedCaret);
    EditorFixture f;
    f.SetText(text);
    f.Caret(caret);
    QTest::keyClick(f.Port(), Qt::Key_Return);
    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.CaretPos(), expectedCaret);
}

void ViewTest::enterIsOneUndoStep() {
    EditorFixture f;
    f.SetText("\tpush ax");
    f.Caret(8);
    QTest::keyClick(f.Port(), Qt::Key_Return);
    QCOMPARE(f.Text(), QByteArray("\tpush ax\r\t"));
    f.view.OnCmdMsg(editor_ids::ID_EDIT_UNDO, nullptr); // Undo
    QCOMPARE(f.Text(), QByteArray("\tpush ax"));
}

// The pane counts lines from 1 and columns from 0, and the column is in characters, not bytes.
void ViewTest::clickFillsCaretPane_data() {
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("pane");
    // "ab\rcd\r" then line 3 "mov ax" : position 6 is its start, 10 its fifth character.
    QTest::newRow("fifth char of third line") << 10 << QStringLiteral("行:3 列:4");
    QTest::newRow("start of first line") << 0 << QStringLiteral("行:1 列:0");
    QTest::newRow("after chinese") << 20 << QStringLiteral("行:3 列:10");
}

void ViewTest::clickFillsCaretPane() {
    QFETCH(int, pos);
    QFETCH(QString, pane);
    EditorFixture f;
    f.SetText(QByteArray("ab\rcd\rmov ax ;") + QString::fromUtf8("中文").toUtf8() + "xyz");
    f.ClickAt(pos);
    QCOMPARE(f.CaretPos(), pos);
    QCOMPARE(f.window.panes[1], pane);
}

void ViewTest::clickOnWrappedRowCountsSourceLine() {
    EditorFixture f;
    // The test relies on wrapping being on in a new view, and stops here if that changes.
    QVERIFY(f.Edit().wrapMode() != QsciScintilla::WrapNone);
    QByteArray longLine = "; ";
    while (longLine.size() < 400) longLine += "wrapped words ";
    f.SetText("nop\r" + longLine + "\rret");
    // "nop\r" takes bytes 0 to 3, so the long line begins at 4.
    const int lineStart = 4;
    // Two positions of one source line have the same y as long as they are drawn on the same row.
    auto rowY = [&](int pos) {
        return f.Edit().SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL,
                                      static_cast<long>(pos));
    };
    // Walks forward to the first character drawn on another row, so the test does not depend on
    // the font or the window width.
    int pos = lineStart;
    while (pos < lineStart + longLine.size() && rowY(pos) == rowY(lineStart)) ++pos;
    QVERIFY2(pos < lineStart + longLine.size(), "the long line does not wrap");
    pos += 3; // a few characters into its second row
    f.ClickAt(pos);
    QCOMPARE(f.CaretPos(), pos);
    QCOMPARE(f.window.panes[1], QStringLiteral("行:2 列:%1").arg(pos - lineStart));
}

void ViewTest::keysMoveTheCaretPane_data() {
    QTest::addColumn<QList<int>>("keys"); // key codes, with a modifier added
    QTest::addColumn<QString>("pane");
    const int ctrl = int(Qt::ControlModifier);
    // "mov ax,bx\rnop\r\tret", clicked at column 4 of line 1
    QTest::newRow("typing") << QList<int>{Qt::Key_X, Qt::Key_Y} << QStringLiteral("行:1 列:6");
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << QStringLiteral("行:2 列:3");
    QTest::newRow("end") << QList<int>{Qt::Key_End} << QStringLiteral("行:1 列:9");
    QTest::newRow("home") << QList<int>{Qt::Key_Home} << QStringLiteral("行:1 列:0");
    // A tab counts as one column, which puts the end of "\tret" at 4 whatever the tab width is.
    QTest::newRow("ctrl+end") << QList<int>{ctrl | Qt::Key_End} << QStringLiteral("行:3 列:4");
    // The split line has no indent to copy, so the caret lands in column 0.
    QTest::newRow("enter") << QList<int>{Qt::Key_Return} << QStringLiteral("行:2 列:0");
    QTest::newRow("backspace") << QList<int>{Qt::Key_Backspace} << QStringLiteral("行:1 列:3");
    QTest::newRow("shift only") << QList<int>{Qt::Key_Shift} << QStringLiteral("行:1 列:4");
}

void ViewTest::keysMoveTheCaretPane() {
    QFETCH(QList<int>, keys);
    QFETCH(QString, pane);
    EditorFixture f;
    f.SetText("mov ax,bx\rnop\r\tret");
    f.ClickAt(4);
    QCOMPARE(f.window.panes[1], QStringLiteral("行:1 列:4"));
    // Key codes and modifiers occupy different bits of one int, so the mask separates them: ctrl |
    // Key_End gives back Key_End and the control modifier.
    for (const int key : keys)
        QTest::keyClick(f.Port(), Qt::Key(key & ~int(Qt::KeyboardModifierMask)),
                        Qt::KeyboardModifiers(key & int(Qt::KeyboardModifierMask)));
    QCOMPARE(f.window.panes[1], pane);
}

void ViewTest::newAndOpenShowTheCaretAtTheStart() {
    EditorFixture f;
    f.SetText("mov ax,bx\rnop");
    f.ClickAt(4);
    QCOMPARE(f.window.panes[1], QStringLiteral("行:1 列:4"));
    f.view.SetWindowText(QByteArray()); // New empties the editor
    QCOMPARE(f.window.panes[1], QStringLiteral("行:1 列:0"));
    f.ClickAt(0);
    QTest::keyClicks(f.Port(), "nop");
    QCOMPARE(f.window.panes[1], QStringLiteral("行:1 列:3"));
    QTemporaryDir dir;
    const QString path = dir.filePath("b.asm");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("nop\r\n");
    file.close();
    QVERIFY(f.view.LoadFile(path)); // Open: the last document's position means nothing here
    QCOMPARE(f.window.panes[1], QStringLiteral("行:1 列:0"));
}

void ViewTest::caretPaneFollowsWhateverMovesTheCaret_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("pane");
    // "mov ax,bx\rnop\r\tret", the caret at column 4 of line 1
    QTest::newRow("input method commit") << "ime" << QStringLiteral("行:1 列:6");
    QTest::newRow("undo of the commit") << "ime+undo" << QStringLiteral("行:1 列:4");
    QTest::newRow("redo") << "ime+undo+redo" << QStringLiteral("行:1 列:6");
    QTest::newRow("a program's selection") << "select" << QStringLiteral("行:3 列:1");
    QTest::newRow("replace of the selection") << "replace" << QStringLiteral("行:2 列:4");
    QTest::newRow("go to line") << "goto" << QStringLiteral("行:3 列:0");
}

void ViewTest::caretPaneFollowsWhateverMovesTheCaret() {
    QFETCH(QString, how);
    QFETCH(QString, pane);
    EditorFixture f;
    f.SetText("mov ax,bx\rnop\r\tret");
    f.ClickAt(4);
    QCOMPARE(f.window.panes[1], QStringLiteral("行:1 列:4"));
    if (how.startsWith("ime")) {
        // What an input method hands over: a composition, then its committed text.
        QInputMethodEvent preedit(QStringLiteral("zh"), {});
        QApplication::sendEvent(&f.Edit(), &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中文"));
        QApplication::sendEvent(&f.Edit(), &commit);
        QTRY_COMPARE(f.Text(), QByteArray("mov ") + QString("中文").toUtf8() + "ax,bx\rnop\r\tret");
        QTRY_COMPARE(f.window.panes[1], QStringLiteral("行:1 列:6"));
    }
    if (how.contains("undo")) {
        f.view.OnCmdMsg(editor_ids::ID_EDIT_UNDO, nullptr);
        QTRY_COMPARE(f.Text(), QByteArray("mov ax,bx\rnop\r\tret"));
    }
    if (how.contains("redo")) f.view.OnCmdMsg(editor_ids::ID_EDIT_REDO, nullptr);
    if (how == "select") f.Edit().SetSel(15, 15);
    if (how == "replace") {
        f.Edit().SetSel(10, 13);
        f.Edit().ReplaceSel("push");
    }
    if (how == "goto") f.view.GoToLine(2);
    QTRY_COMPARE(f.window.panes[1], pane);
}

void ViewTest::insertPaneFollowsToggle() {
    EditorFixture f;
    f.SetText("abc");
    f.Caret(0);
    // The toggle is read without an editor object and may start either way, so the expectations
    // below are worked out from this first reading.
    const bool before = CRichEditCtrl::InsertToggleState();
    // The Right key fills the pane and also puts the caret at 1, in front of the 'b'.
    QTest::keyClick(f.Port(), Qt::Key_Right);
    QCOMPARE(f.window.panes[3], before ? QStringLiteral("插入") : QStringLiteral("改写"));
    QTest::keyClick(f.Port(), Qt::Key_Insert);
    QCOMPARE(f.window.panes[3], before ? QStringLiteral("改写") : QStringLiteral("插入"));
    // Overwriting is the opposite of inserting, so after one press it equals the old insert state.
    QCOMPARE(f.Edit().overwriteMode(), before);
    QTest::keyClick(f.Port(), Qt::Key_X);
    // With the caret at 1, overwriting replaces the 'b' and gives "axc", while inserting keeps it
    // and gives "axbc".
    QCOMPARE(f.Text(), before ? QByteArray("axc") : QByteArray("axbc"));
    // The second press also leaves the toggle as the test found it.
    QTest::keyClick(f.Port(), Qt::Key_Insert);
    QCOMPARE(f.window.panes[3], before ? QStringLiteral("插入") : QStringLiteral("改写"));
}

void ViewTest::typingColoursCaretLine() {
    EditorFixture f;
    f.SetText("nop\r");
    f.Caret(4);
    // The typed line starts at 4, so "mov" is at 4, "ax" at 8 and the ';' at 14, the three places
    // checked below.
    QTest::keyClicks(f.Port(), "mov ax,bx ;x");
    QCOMPARE(f.Edit().GetCharFormatAt(4).crTextColor, kInstruction);
    QCOMPARE(f.Edit().GetCharFormatAt(8).crTextColor, kBase);
    QCOMPARE(f.Edit().GetCharFormatAt(14).crTextColor, kComment);
    QVERIFY(f.doc.IsModified());
}

void ViewTest::undoAfterTypingRestoresTextAndColour() {
    EditorFixture f;
    f.SetText("mov");
    QCOMPARE(f.Edit().GetCharFormatAt(0).crTextColor, kInstruction);
    f.Caret(3);
    QTest::keyClick(f.Port(), Qt::Key_E);
    QCOMPARE(f.Edit().GetCharFormatAt(0).crTextColor, kBase); // "move" is no keyword
    CCmdUI ui(editor_ids::ID_EDIT_UNDO);
    f.view.OnCmdMsg(editor_ids::ID_EDIT_UNDO, &ui);
    QVERIFY(ui.m_bEnabled);
    f.view.OnCmdMsg(editor_ids::ID_EDIT_UNDO, nullptr);
    QCOMPARE(f.Text(), QByteArray("mov"));
    QCOMPARE(f.Edit().GetCharFormatAt(0).crTextColor, kInstruction);
    CCmdUI redo(editor_ids::ID_EDIT_REDO);
    f.view.OnCmdMsg(editor_ids::ID_EDIT_REDO, &redo);
    QVERIFY(redo.m_bEnabled);
}

void ViewTest::pasteRecoloursAndLeavesCaretAfterThePaste() {
    EditorFixture f;
    f.SetText("nop\r");
    f.Caret(4);
    QApplication::clipboard()->setText(QStringLiteral("mov ax,1\nint 21h\n; done"));
    CCmdUI ui(editor_ids::ID_EDIT_PASTE);
    f.view.OnCmdMsg(editor_ids::ID_EDIT_PASTE, &ui);
    QVERIFY(ui.m_bEnabled);
    const int shift = f.view.m_lineShift;
    f.view.OnCmdMsg(editor_ids::ID_EDIT_PASTE, nullptr);
    QCOMPARE(f.Text(), QByteArray("nop\rmov ax,1\rint 21h\r; done"));
    QCOMPARE(f.CaretPos(), f.Edit().GetTextLength()); // after the pasted text
    QCOMPARE(f.Edit().GetCharFormatAt(4).crTextColor, kInstruction);
    QCOMPARE(f.Edit().GetCharFormatAt(13).crTextColor, kInstruction);
    QCOMPARE(f.Edit().GetCharFormatAt(21).crTextColor, kComment);
    QCOMPARE(std::abs(f.view.m_lineShift - shift), 1);
}

// A large text is not wrapped whole in idle time (bench/editor shows the cost saved), but
// the lines that come into view are wrapped all the same.
void ViewTest::aLargeTextWrapsTheLinesItShows() {
    EditorFixture f;
    QVERIFY(f.Edit().wrapMode() != QsciScintilla::WrapNone);
    QByteArray longLine = "; ";
    while (longLine.size() < 600) longLine += "wrapped words ";
    QByteArray text;
    for (int i = 0; i < 30000; ++i) text += (i % 1000 == 500 ? longLine : QByteArray("nop")) + "\r";
    // The number of display rows a line takes; more than 1 means it has been wrapped.
    const auto rows = [&](int line) {
        return f.Edit().SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT,
                                      static_cast<unsigned long>(line));
    };
    f.SetText(text);
    // Wrapping may happen some time after SetText returns, so the row count is waited for and not
    // read once.
    TRY_VERIFY(rows(500) > 1); // on screen
    f.Edit().SetFirstVisibleLine(20495);
    TRY_VERIFY(rows(20500) > 1); // scrolled into view
    // A small text is wrapped whole, as before.
    f.SetText("nop\r" + longLine + "\r");
    f.Edit().SetFirstVisibleLine(0);
    TRY_VERIFY(rows(1) > 1);
}

void ViewTest::pasteInALongFileKeepsTheView_data() {
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<bool>("overSelection");
    QTest::newRow("wrapped, at the caret") << true << false;
    QTest::newRow("wrapped, over a selection") << true << true;
    QTest::newRow("not wrapped, at the caret") << false << false;
}

// Deep in a long file, a paste leaves the caret after the pasted text and the view where it
// was, and the pasted text is coloured.
void ViewTest::pasteInALongFileKeepsTheView() {
    QFETCH(bool, wrap);
    QFETCH(bool, overSelection);
    EditorFixture f;
    if (!wrap) f.view.OnEditAutoWrap();
    QCOMPARE(f.view.m_nWordWrap != 0, wrap);
    QByteArray text;
    for (int i = 0; i < 400; ++i) text += "        nop                     ; filler line\r";
    f.SetText(text);
    const int line = 200;
    f.Edit().SetFirstVisibleLine(line - 5);
    const int at = f.Edit().LineIndex(line) + 8;
    f.Edit().SetSel(at, overSelection ? at + 3 : at);
    const CRichEditCtrl::ScrollPosition before = f.Edit().GetScrollPosition();
    QVERIFY(before.firstRow > 0);
    QApplication::clipboard()->setText(QStringLiteral("mov ax,1\nint 21h\n"));
    f.view.OnCmdMsg(editor_ids::ID_EDIT_PASTE, nullptr);
    const int pastedLength = 17;
    QCOMPARE(f.CaretPos(), at + pastedLength);
    QCOMPARE(f.Edit().GetScrollPosition().firstRow, before.firstRow);
    QCOMPARE(f.Edit().GetScrollPosition().xOffset, before.xOffset);
    QCOMPARE(f.Edit().GetCharFormatAt(at).crTextColor, kInstruction);
    QCOMPARE(f.Edit().GetCharFormatAt(at + 9).crTextColor, kInstruction);
}

void ViewTest::contextMenuEnabling_data() {
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("clipboard");
    QTest::newRow("selection, clipboard") << true << true;
    QTest::newRow("no selection, empty clipboard") << false << false;
}

void ViewTest::contextMenuEnabling() {
    QFETCH(bool, selection);
    QFETCH(bool, clipboard);
    EditorFixture f;
    f.SetText("mov ax,bx");
    // Without a selection the caret is put at 2, so the later check can also tell whether the
    // right click at 5 moved it.
    f.Edit().SetSel(selection ? 0 : 2, selection ? 3 : 2);
    if (clipboard)
        QApplication::clipboard()->setText(QStringLiteral("x"));
    else
        QApplication::clipboard()->clear();
    QStringList seen;
    // The click below does not return while the menu is open, so the code that reads the menu is
    // queued beforehand and runs while the menu is up.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no menu, `seen` stays empty and the comparison at the end fails.
        if (!menu) return;
        for (QAction* action : menu->actions())
            seen << action->text() + (action->isEnabled() ? "+" : "-");
        // Closing the menu lets the right click return.
        menu->close();
    });
    f.ClickAt(5, Qt::RightButton);
    std::int32_t start = 0, end = 0;
    f.Edit().GetSel(start, end);
    QCOMPARE(start, selection ? 0 : 2); // the click leaves the selection alone
    QCOMPARE(end, selection ? 3 : 2);
    const QString sel = selection ? "+" : "-";
    const QString paste = clipboard ? "+" : "-";
    // Copy and Cut follow the selection, and Paste follows the clipboard.
    QCOMPARE(seen, QStringList({"复制(&C)" + sel, "剪切(&X)" + sel, "粘贴(&V)" + paste}));
}

void ViewTest::contextMenuItemChosenWithEitherButton_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
}

void ViewTest::contextMenuItemChosenWithEitherButton() {
    QFETCH(Qt::MouseButton, button);
    EditorFixture f;
    f.SetText("mov ax,bx");
    f.Edit().SetSel(4, 6);
    // A known old text lets the last check tell a real Copy from a menu that closed without doing
    // anything.
    QApplication::clipboard()->setText(QStringLiteral("old"));
    QTimer::singleShot(0, [button] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // value(0) gives null for an empty menu, where indexing would be out of bounds.
        QAction* copy = menu->actions().value(0);
        QVERIFY(copy);
        const QPoint at = menu->actionGeometry(copy).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, button, Qt::NoModifier, at);
        if (menu->isVisible()) menu->close(); // nothing chosen: the check below fails
    });
    // Position 2 lies outside the selected "ax" at 4 to 6, so this also needs the right click to
    // leave the selection alone.
    f.ClickAt(2, Qt::RightButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ax")); // Copy was chosen
}

// An editor control may bind several of these keys itself. The actions stand for the frame's menu
// shortcuts, which must win while the editor has the focus.
void ViewTest::frameShortcutsAreNotEaten() {
    EditorFixture f;
    int fired = 0;
    const QKeySequence keys[] = {
        QKeySequence("Ctrl+U"), QKeySequence("Ctrl+D"),    QKeySequence("Ctrl+L"),
        QKeySequence("Ctrl+R"), QKeySequence("Ctrl+W"),    QKeySequence("Ctrl+I"),
        QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins"), QKeySequence("Ctrl+X")};
    for (const QKeySequence& key : keys) {
        auto* action = new QAction(&f.window);
        action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, [&] { ++fired; });
        f.window.addAction(action);
    }
    f.SetText("mov ax,bx");
    // With "mov" selected, a Ctrl+X handled by the editor would change the text, which the last
    // check would notice.
    f.Edit().SetSel(0, 3);
    for (const QKeySequence& key : keys) {
        const int before = fired;
        QTest::keySequence(f.Port(), key);
        // Exactly one more: a shortcut that was swallowed or fired twice fails, and the message
        // names the key.
        QVERIFY2(fired == before + 1, qPrintable(key.toString()));
    }
    QCOMPARE(f.Text(), QByteArray("mov ax,bx"));
}

QTEST_MAIN(ViewTest)
#include "view_test.moc"
