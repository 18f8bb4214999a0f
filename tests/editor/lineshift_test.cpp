// The line-shift counter: one line per change notification, the first notification of the
// run only takes the count. The order of the cases matters: the count is program-wide.

#include "editor_fixture.h"

class LineShiftTest : public QObject {
    Q_OBJECT
private slots:
    void sequence();
};

void LineShiftTest::sequence() {
    EditorFixture f;
    // The run's first notification (filling the editor adds lines) only takes the count.
    f.SetText("a\rb\rc\rd\re\rf\rg");
    QCOMPARE(f.view.m_lineShift, 0);

    // Three separate deletions of one line break each.
    for (int pos : {2, 5, 8}) {
        f.Caret(pos);
        QTest::keyClick(f.Port(), Qt::Key_Backspace);
    }
    QCOMPARE(f.Text(), QByteArray("ab\rcd\ref\rg"));
    QCOMPARE(f.view.m_lineShift, 3);

    // One deletion of a block of three lines counts one line now and one per later change.
    f.view.m_lineShift = 0;
    f.SetText("1\r2\r3\r4\r5\r6"); // 4 lines -> 6 lines: the counter moves by one...
    QCOMPARE(f.view.m_lineShift, -1);
    f.Caret(11); // ...and by one more at the next change
    QTest::keyClicks(f.Port(), "x");
    QCOMPARE(f.view.m_lineShift, -2);
    f.view.m_lineShift = 0;
    f.Edit().SetSel(0, 6); // "1\r2\r3\r"
    QTest::keyClick(f.Port(), Qt::Key_Delete);
    QCOMPARE(f.Text(), QByteArray("4\r5\r6x"));
    QCOMPARE(f.view.m_lineShift, 1);
    QTest::keyClicks(f.Port(), "a");
    QCOMPARE(f.view.m_lineShift, 2);
    QTest::keyClicks(f.Port(), "b");
    QCOMPARE(f.view.m_lineShift, 3);
    QTest::keyClicks(f.Port(), "c"); // caught up
    QCOMPARE(f.view.m_lineShift, 3);

    // Enter adds a line.
    QTest::keyClick(f.Port(), Qt::Key_Return);
    QCOMPARE(f.view.m_lineShift, 2);

    // Enter and the indent it copies are two changes: with the count behind, each moves it.
    f.view.m_lineShift = 0;
    f.SetText("1\r2\r3\r4\r5\r6\r7\r8\r\tnop"); // 4 lines -> 9: one counted, 4 behind
    QCOMPARE(f.view.m_lineShift, -1);
    f.Caret(f.Edit().GetTextLength());
    QTest::keyClick(f.Port(), Qt::Key_Return); // 10 lines: the break and the indent
    QCOMPARE(f.Text(), QByteArray("1\r2\r3\r4\r5\r6\r7\r8\r\tnop\r\t"));
    QCOMPARE(f.view.m_lineShift, -3);
    for (int expected : {-4, -5, -6, -6}) {
        QTest::keyClicks(f.Port(), "x");
        QCOMPARE(f.view.m_lineShift, expected);
    }
}

QTEST_MAIN(LineShiftTest)
#include "lineshift_test.moc"
