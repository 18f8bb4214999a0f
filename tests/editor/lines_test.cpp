// Line numbers in the margin (shown, sized, stored) and Go to line.

#include "editor/editor_ids.h"
#include "editor/goto_line_dlg.h"
#include "editor_fixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {
constexpr unsigned kLineNumbers = editor_ids::ID_VIEW_LINENUMBERS;
constexpr unsigned kGoToLine = editor_ids::ID_EDIT_GOTOLINE;

QByteArray Lines(int count, const QByteArray& line = "mov ax, bx") {
    QByteArray text;
    for (int i = 0; i < count; ++i) text += line + (i + 1 < count ? "\r" : "");
    return text;
}

int Check(CQuillView& view, unsigned id) {
    CCmdUI ui(id);
    view.OnCmdMsg(id, &ui);
    return ui.m_nCheck;
}

int CaretLine(EditorFixture& f) {
    return f.Edit().LineFromChar(-1);
}

// Answers the next modal go-to-line dialog with real keys: `keys` typed over the offered
// line, then Enter (or Escape when `cancel`).
void AnswerGoToLine(const QString& keys, bool cancel = false, int* offeredMax = nullptr) {
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<CGoToLineDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("转到行"));
        if (offeredMax) *offeredMax = dialog->m_pLine->maximum();
        QTest::keyClick(dialog->m_pLine, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog->m_pLine, keys);
        QTest::keyClick(dialog->m_pLine, cancel ? Qt::Key_Escape : Qt::Key_Return);
    });
}
} // namespace

class LinesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { EditorFixture::App().WriteProfileInt("Settings", "LineNumbers", 1); }

    void lineNumbersAreOnByDefaultInTheEditorsFontAndGrey() {
        EditorFixture f;
        f.SetText(Lines(5));
        QVERIFY(f.Edit().LineNumbersShown());
        QVERIFY(f.Edit().LineNumberMarginWidth() > 0);
        QCOMPARE(Check(f.view, kLineNumbers), 1);
        char face[64] = {};
        f.Edit().SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT,
                               static_cast<unsigned long>(QsciScintillaBase::STYLE_LINENUMBER),
                               face);
        QCOMPARE(QByteArray(face), QByteArray(f.Edit().GetDefaultCharFormat().szFaceName));
        const long fore =
            f.Edit().SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE,
                                   static_cast<unsigned long>(QsciScintillaBase::STYLE_LINENUMBER));
        QVERIFY(fore != 0);                        // not the text's black
        QCOMPARE(fore & 0xFF, (fore >> 8) & 0xFF); // a grey: red, green and blue alike
    }

    void marginWidthFollowsTheLineCountAndTheFont() {
        EditorFixture f;
        f.SetText(Lines(9));
        const int small = f.Edit().LineNumberMarginWidth();
        f.SetText(Lines(99));
        QCOMPARE(f.Edit().LineNumberMarginWidth(), small); // two digits at least, always
        f.SetText(Lines(999));
        const int three = f.Edit().LineNumberMarginWidth();
        QVERIFY(three > small);
        // Typing the 1000th line widens it; deleting it again narrows it.
        f.Caret(f.Edit().GetTextLength());
        QTest::keyClick(f.Port(), Qt::Key_Return);
        QVERIFY(f.Edit().LineNumberMarginWidth() > three);
        QTest::keyClick(f.Port(), Qt::Key_Backspace);
        QCOMPARE(f.Edit().LineNumberMarginWidth(), three);
        CHARFORMAT big = f.Edit().GetDefaultCharFormat();
        big.yHeight = 480;
        f.view.ApplyFont(big);
        QVERIFY(f.Edit().LineNumberMarginWidth() > three);
    }

    void toggleIsStoredAndReadAtTheNextStart() {
        {
            EditorFixture f;
            f.view.OnCmdMsg(kLineNumbers, nullptr);
            QVERIFY(!f.Edit().LineNumbersShown());
            QCOMPARE(f.Edit().LineNumberMarginWidth(), 0);
            QCOMPARE(Check(f.view, kLineNumbers), 0);
            QCOMPARE(AfxGetApp()->GetProfileInt("Settings", "LineNumbers", 7), 0u);
        }
        {
            EditorFixture next;
            QVERIFY(!next.Edit().LineNumbersShown());
            QCOMPARE(next.Edit().LineNumberMarginWidth(), 0);
            next.view.OnCmdMsg(kLineNumbers, nullptr);
            QCOMPARE(AfxGetApp()->GetProfileInt("Settings", "LineNumbers", 7), 1u);
        }
        EditorFixture third;
        QVERIFY(third.Edit().LineNumbersShown());
    }

    void goToLineShowsTheLineAsTheFourthRow_data() {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("line"); // typed, counted from 1
        QTest::addColumn<int>("caretLine");
        QTest::addColumn<int>("firstVisible"); // -1: not looked at
        QTest::newRow("first line") << false << 1 << 0 << 0;
        QTest::newRow("near the top") << false << 3 << 2 << 0;
        QTest::newRow("fourth line") << false << 4 << 3 << 0;
        QTest::newRow("fifth line") << false << 5 << 4 << 1;
        QTest::newRow("middle") << false << 30 << 29 << 26;
        QTest::newRow("wrapped lines above") << true << 30 << 29 << -1;
        QTest::newRow("last line") << false << 60 << 59 << -1;
    }
    void goToLineShowsTheLineAsTheFourthRow() {
        QFETCH(bool, wrap);
        QFETCH(int, line);
        QFETCH(int, caretLine);
        QFETCH(int, firstVisible);
        EditorFixture f;
        f.view.m_nWordWrap = wrap ? 1 : 0;
        f.view.WrapChanged();
        // Long lines wrap over several rows when wrapping is on.
        f.SetText(Lines(60, wrap ? QByteArray(300, 'x') : QByteArray("mov ax, bx")));
        f.Caret(f.Edit().LineIndex(45));
        int offeredMax = 0;
        AnswerGoToLine(QString::number(line), false, &offeredMax);
        f.view.OnCmdMsg(kGoToLine, nullptr);
        QCOMPARE(offeredMax, 60);
        QCOMPARE(CaretLine(f), caretLine);
        std::int32_t start = 0, end = 0;
        f.Edit().GetSel(start, end);
        QCOMPARE(start, f.Edit().LineIndex(caretLine));
        QCOMPARE(end, start);
        if (firstVisible >= 0) QCOMPARE(f.Edit().GetFirstVisibleLine(), firstVisible);
        const long row = f.Edit().SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                                static_cast<unsigned long>(caretLine));
        const long first = f.Edit().SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        const long rows = f.Edit().SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        QVERIFY(row >= first && row < first + rows);                     // on screen
        if (caretLine >= 3 && caretLine < 50) QCOMPARE(row - first, 3L); // the fourth row
    }

    void goToLineCancelledLeavesTheCaret() {
        EditorFixture f;
        f.SetText(Lines(20));
        f.Caret(f.Edit().LineIndex(7) + 2);
        AnswerGoToLine("3", true);
        f.view.OnCmdMsg(kGoToLine, nullptr);
        QCOMPARE(f.CaretPos(), f.Edit().LineIndex(7) + 2);
    }

    // What an input method commits into the box: digits go in (full-width ones as
    // digits), anything else is refused and what was typed before stays.
    void goToLineRefusesInputMethodTextThatIsNoNumber_data() {
        QTest::addColumn<bool>("typed"); // "12" typed first, or the offered line selected
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letters") << true << QStringLiteral("abc") << QStringLiteral("12");
        QTest::newRow("chinese") << true << QStringLiteral("十二") << QStringLiteral("12");
        QTest::newRow("digits and a letter")
            << true << QStringLiteral("3a") << QStringLiteral("12");
        QTest::newRow("digits") << true << QStringLiteral("3") << QStringLiteral("123");
        QTest::newRow("full-width digits") << true << QStringLiteral("３") << QStringLiteral("123");
        QTest::newRow("letters over the offered line")
            << false << QStringLiteral("abc") << QStringLiteral("5");
        QTest::newRow("chinese over the offered line")
            << false << QStringLiteral("行") << QStringLiteral("5");
        QTest::newRow("digits over the offered line")
            << false << QStringLiteral("42") << QStringLiteral("42");
    }

    void goToLineRefusesInputMethodTextThatIsNoNumber() {
        QFETCH(bool, typed);
        QFETCH(QString, commit);
        QFETCH(QString, shown);
        CGoToLineDlg dialog(500, 5);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (typed) {
            QTest::keyClick(dialog.m_pLine, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dialog.m_pLine, "12");
            QCOMPARE(dialog.m_pLine->text(), QStringLiteral("12"));
        }
        QWidget* box = dialog.m_pLine->focusProxy() ? dialog.m_pLine->focusProxy()
                                                    : static_cast<QWidget*>(dialog.m_pLine);
        QInputMethodEvent preedit(commit, {});
        QApplication::sendEvent(box, &preedit);
        QInputMethodEvent done;
        done.setCommitString(commit);
        QApplication::sendEvent(box, &done);
        QCOMPARE(dialog.m_pLine->text(), shown);
        QCOMPARE(dialog.Line(), shown.toInt());
    }

    void dialogOffersTheCaretsLineWithinRange() {
        CGoToLineDlg dialog(12, 5);
        QCOMPARE(dialog.m_pLine->minimum(), 1);
        QCOMPARE(dialog.m_pLine->maximum(), 12);
        QCOMPARE(dialog.Line(), 5);
        QCOMPARE(dialog.m_pPrompt->text(), QStringLiteral("行号(1 - 12)(&L):"));
        CGoToLineDlg empty(0, 0); // an empty text still has its one line
        QCOMPARE(empty.m_pLine->maximum(), 1);
        QCOMPARE(empty.Line(), 1);
    }
};

QTEST_MAIN(LinesTest)
#include "lines_test.moc"
