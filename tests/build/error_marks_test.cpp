// After a compile the lines its errors and warnings name are marked in the editor; the
// marks follow edits as the error jump does, go with the next compile, and F4 / Shift+F4
// visit them in turn.

#include "build/build_ids.h"
#include "build_fixture.h"
#include "platform/status_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <algorithm>

using namespace build_ids;

namespace {
constexpr int kOutputTimeout = 8000;

const QByteArray kMessages = "Assembling file:   hello.asm\n"
                             "**Error** hello.asm(3) Undefined symbol: FOO\n"
                             "*Warning* hello.asm(7) Argument needs type override\n"
                             "**Error** hello.asm(12) Illegal instruction\n"
                             "Error messages:    2\n";
constexpr int kOutputLineOf[] = {1, 2, 3}; // where each message stands in the output

QByteArray NumberedSource(int lines) {
    QByteArray text;
    for (int i = 1; i <= lines; ++i) text += "line " + QByteArray::number(i) + "\r\n";
    return text;
}

// The marked lines, from the top, with their kinds (2 error, 1 warning).
QList<QPair<int, int>> Marks(CRichEditCtrl& edit) {
    QList<QPair<int, int>> marks;
    for (int line = 0; line < edit.GetLineCount(); ++line)
        if (const int kind = edit.ErrorMarks().KindAt(line)) marks.append({line, kind});
    return marks;
}

int SelectedLine(CRichEditCtrl& edit) {
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    return edit.LineFromChar(start);
}

void Key(CRichEditCtrl& edit, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(edit.viewport(), key, modifiers);
}

struct Compiled {
    // In an IDE of its own.
    explicit Compiled(const QByteArray& output = kMessages)
        : m_own(std::make_unique<BuildFixture>(NumberedSource(20))), fixture(*m_own) {
        Start(output);
    }
    // In a shared IDE, on a fresh copy of the source.
    explicit Compiled(BuildFixture& shared) : fixture(shared) {
        fixture.OpenFresh(NumberedSource(20));
        Start(kMessages);
    }
    void Start(const QByteArray& output) {
        fixture.frame->resize(800, 600);
        fixture.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture.frame));
        Compile(output);
    }
    // Compiles with the stand-in assembler printing `output` (whose last line differs
    // from the last compile's), and waits until the bar shows it: the output passes
    // through the UI thread's queue after the worker has ended.
    void Compile(const QByteArray& output) {
        fixture.SetToolOutput("tasm.exe", output);
        const QString last = QString::fromUtf8(output).trimmed().split('\n').last();
        fixture.Command(ID_BUILD_COMPILE);
        TRY_VERIFY_WITH_TIMEOUT(fixture.OutputText().contains(last) &&
                                    !fixture.frame->BuildCommands()->Busy(),
                                kOutputTimeout);
    }
    CRichEditCtrl& Edit() { return fixture.view->GetRichEditCtrl(); }

private:
    std::unique_ptr<BuildFixture> m_own;

public:
    BuildFixture& fixture;
};
} // namespace

class ErrorMarksTest : public QObject {
    Q_OBJECT

    // One IDE for the rows of marksFollowEditsAsTheJumpDoes; it goes before the next test.
    std::unique_ptr<BuildFixture> m_shared;

private slots:
    void init() {
        if (qstrcmp(QTest::currentTestFunction(), "marksFollowEditsAsTheJumpDoes") != 0)
            m_shared.reset();
    }
    void cleanupTestCase() { m_shared.reset(); }

    void aCompileMarksTheLinesItsMessagesName() {
        Compiled c;
        QCOMPARE(Marks(c.Edit()), (QList<QPair<int, int>>{{2, 2}, {6, 1}, {11, 2}}));
        QVERIFY(c.Edit().SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 1UL) > 0);
        // The whole line is tinted, not only the margin.
        const long set = c.Edit().SendScintilla(QsciScintillaBase::SCI_MARKERGET, 2UL);
        QVERIFY(set & (1L << CErrorMarks::kErrorLine));
        QVERIFY(!(set & (1L << CErrorMarks::kWarningLine)));
    }

    void marksFollowEditsAsTheJumpDoes_data() {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QList<int>>("lines"); // of the three messages afterwards
        QTest::newRow("Enter at the top") << 0 << QList<int>{3, 7, 12};
        QTest::newRow("first line deleted") << 1 << QList<int>{1, 5, 10};
        QTest::newRow("letters typed on a marked line") << 2 << QList<int>{2, 6, 11};
        QTest::newRow("two lines added between") << 3 << QList<int>{2, 8, 13};
        QTest::newRow("the warning's line deleted") << 4 << QList<int>{2, 6, 10};
        QTest::newRow("a block over the first error deleted") << 5 << QList<int>{1, 3, 8};
        QTest::newRow("paste of three lines above") << 6 << QList<int>{5, 9, 14};
    }
    void marksFollowEditsAsTheJumpDoes() {
        QFETCH(int, edit);
        QFETCH(QList<int>, lines);
        if (!m_shared) m_shared = std::make_unique<BuildFixture>();
        Compiled c(*m_shared);
        CRichEditCtrl& e = c.Edit();
        auto caretAt = [&](int line, int column = 0) {
            const int pos = e.LineIndex(line) + column;
            e.SetSel(pos, pos);
        };
        switch (edit) {
        case 0:
            caretAt(0);
            Key(e, Qt::Key_Return);
            break;
        case 1:
            e.SetSel(e.LineIndex(0), e.LineIndex(1));
            Key(e, Qt::Key_Delete);
            break;
        case 2:
            caretAt(2, 3);
            QTest::keyClicks(e.viewport(), "abc");
            break;
        case 3:
            caretAt(4);
            Key(e, Qt::Key_Return);
            Key(e, Qt::Key_Return);
            break;
        case 4:
            e.SetSel(e.LineIndex(6), e.LineIndex(7));
            Key(e, Qt::Key_Delete);
            break;
        case 5:
            e.SetSel(e.LineIndex(1), e.LineIndex(4));
            Key(e, Qt::Key_Delete);
            break;
        case 6:
            QGuiApplication::clipboard()->setText("a\nb\nc\n");
            caretAt(0);
            Key(e, Qt::Key_V, Qt::ControlModifier);
            break;
        }
        TRY_VERIFY(!e.ErrorMarks().Empty());
        const QList<QPair<int, int>> marks = Marks(e);
        QList<int> marked;
        for (const auto& mark : marks) marked.append(mark.first);
        QList<int> expected = lines; // distinct lines, from the top
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        QCOMPARE(marked, expected);
        // Each mark stands where a double-click on its message takes the editor.
        for (int i = 0; i < 3; ++i) {
            const QString message =
                c.fixture.Output()->document()->findBlockByNumber(kOutputLineOf[i]).text();
            QVERIFY(GoToMessageOfFrame(c.fixture, message));
            QCOMPARE(SelectedLine(e), lines[i]);
        }
    }

    void f4AndShiftF4VisitTheMessages() {
        Compiled c;
        CRichEditCtrl& e = c.Edit();
        e.SetSel(0, 0);
        e.setFocus();
        c.fixture.frame->OnIdleUpdateCmdUI();
        auto pane = [&] { return c.fixture.frame->m_wndStatusBar->GetPaneText(0); };
        struct Step {
            Qt::KeyboardModifiers modifiers;
            int line;    // selected in the editor
            int message; // 0..2
        };
        const Step steps[] = {{Qt::NoModifier, 2, 0},     {Qt::NoModifier, 6, 1},
                              {Qt::NoModifier, 11, 2},    {Qt::NoModifier, 2, 0}, // round again
                              {Qt::ShiftModifier, 11, 2}, {Qt::ShiftModifier, 6, 1}};
        for (const Step& step : steps) {
            Key(e, Qt::Key_F4, step.modifiers);
            QCOMPARE(SelectedLine(e), step.line);
            std::int32_t start = 0, end = 0;
            e.GetSel(start, end);
            QCOMPARE(end, e.LineIndex(step.line + 1)); // the whole line
            const QString message = c.fixture.Output()
                                        ->document()
                                        ->findBlockByNumber(kOutputLineOf[step.message])
                                        .text();
            QCOMPARE(pane(), message);
            QCOMPARE(c.fixture.Output()->HighlightedLine(), kOutputLineOf[step.message]);
        }
        // From a caret of its own choosing the next is the one below it.
        e.SetSel(e.LineIndex(8), e.LineIndex(8));
        Key(e, Qt::Key_F4);
        QCOMPARE(SelectedLine(e), 11);
        e.SetSel(e.LineIndex(8), e.LineIndex(8));
        Key(e, Qt::Key_F4, Qt::ShiftModifier);
        QCOMPARE(SelectedLine(e), 6);
    }

    void theNextCompileClearsTheMarks() {
        Compiled c;
        QVERIFY(!c.Edit().ErrorMarks().Empty());
        Key(c.Edit(), Qt::Key_F4);
        QVERIFY(c.fixture.Output()->HighlightedLine() >= 0);
        c.Compile("Assembling file:   hello.asm\nError messages:    None\n");
        QVERIFY(Marks(c.Edit()).isEmpty());
        QCOMPARE(c.Edit().SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 1UL), 0L);
        QCOMPARE(c.fixture.Output()->HighlightedLine(), -1);
        QVERIFY(!c.fixture.Enabled(ID_NEXT_MESSAGE));
        QVERIFY(!c.fixture.Enabled(ID_PREV_MESSAGE));
    }

    void openingAnotherFileDropsTheMarks() {
        Compiled c;
        c.fixture.view->SetWindowText("mov ax, bx\r\n");
        QVERIFY(c.Edit().ErrorMarks().Empty());
        QVERIFY(Marks(c.Edit()).isEmpty());
    }

    // Another file opened, then F4: the compiled file comes back with its marks, as the
    // compile left them; saved with other lines in between, it comes back without.
    void reopeningTheCompiledFileBringsItsMarksBack_data() {
        QTest::addColumn<bool>("savedSince");
        QTest::newRow("as compiled") << false;
        QTest::newRow("saved again since") << true;
    }
    void reopeningTheCompiledFileBringsItsMarksBack() {
        QFETCH(bool, savedSince);
        Compiled c;
        const QString compiled = c.fixture.sourcePath;
        const QString other = c.fixture.work + QStringLiteral("/other.asm");
        BuildFixture::WriteFile(other, "nop\r\n");
        QVERIFY(c.fixture.app->OpenDocumentFile(other, false));
        QVERIFY(Marks(c.Edit()).isEmpty());
        if (savedSince) {
            QTest::qWait(20); // a later file time
            BuildFixture::WriteFile(compiled, "\r\n" + NumberedSource(20));
        }
        Key(c.Edit(), Qt::Key_F4);
        QTRY_COMPARE(c.fixture.view->GetDocument()->GetPathName(), compiled);
        if (savedSince) {
            QVERIFY(Marks(c.Edit()).isEmpty());
            return;
        }
        QCOMPARE(Marks(c.Edit()), (QList<QPair<int, int>>{{2, 2}, {6, 1}, {11, 2}}));
        QCOMPARE(SelectedLine(c.Edit()), 2); // F4 went to the first message
        // The marks follow edits again, as after the compile.
        c.Edit().SetSel(0, 0);
        c.Edit().ReplaceSel("\r");
        QTRY_COMPARE(Marks(c.Edit()), (QList<QPair<int, int>>{{3, 2}, {7, 1}, {12, 2}}));
    }

private:
    static bool GoToMessageOfFrame(BuildFixture& fixture, const QString& message);
};

// What a double-click on the message does, through the frame's own handler.
bool ErrorMarksTest::GoToMessageOfFrame(BuildFixture& fixture, const QString& message) {
    const int line = [&] {
        for (QTextBlock b = fixture.Output()->document()->begin(); b.isValid(); b = b.next())
            if (b.text() == message) return b.blockNumber();
        return -1;
    }();
    if (line < 0) return false;
    QTextCursor cursor(fixture.Output()->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    const QPoint point = fixture.Output()->cursorRect(cursor).center();
    QTest::mouseClick(fixture.Output()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(fixture.Output()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    return true;
}

QTEST_MAIN(ErrorMarksTest)
#include "error_marks_test.moc"
