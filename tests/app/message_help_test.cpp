// F1 in the output bar: the help page of the message on the cursor's line, explained in
// Chinese; on a line without such a message, the index.

#include "build/output_bar.h"
#include "help/help_window.h"
#include "shell_fixture.h"

#include <QTextBlock>
#include <QTextBrowser>

class MessageHelpTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ShellFixture::ClearSettings(); }

    void f1OnAMessageLineOpensItsPage() {
        ShellFixture shell;
        CMainFrame* frame = shell.Start({shell.WriteSource("prog.asm", "nop\r\n")});
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowActive(frame));
        CLogEdit* log = frame->m_wndLogBar->m_wndEdit;
        QVERIFY(log);
        log->setPlainText(QStringLiteral("Assembling file:   prog.asm\n"
                                         "**Error** prog.asm(3) Undefined symbol: zz\n"
                                         "Error messages:    1"));
        log->setFocus();
        TRY_VERIFY(log->hasFocus());
        // A click on the message line puts the cursor there.
        const QTextBlock message = log->document()->findBlockByNumber(1);
        const QRect line = log->cursorRect(QTextCursor(message));
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, line.center());
        QCOMPARE(log->textCursor().blockNumber(), 1);
        QTest::keyClick(frame->windowHandle(), Qt::Key_F1);
        CHelpWnd* help = frame->HelpWindow();
        QVERIFY(help);
        QCOMPARE(help->CurrentKey(), QStringLiteral("MSG-UNDEFINED-SYMBOL"));
        QVERIFY(help->Browser()->toPlainText().contains(QStringLiteral("符号没有定义")));

        // Back in the output bar, on the line above, which no page explains.
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        log->setFocus();
        TRY_VERIFY(log->hasFocus());
        const QRect first = log->cursorRect(QTextCursor(log->document()->findBlockByNumber(0)));
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(log->textCursor().blockNumber(), 0);
        QTest::keyClick(frame->windowHandle(), Qt::Key_F1);
        QCOMPARE(help->CurrentKey(), QString::fromLatin1(CHelpWnd::kIndexKey));
    }

    // Messages with a name inside them and messages sharing a page: the page F1 opens
    // shows its text, angle brackets of the examples included.
    void f1OnOtherMessagesOpensTheirPages_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("linker, a name inside") << "Error: Undefined symbol PRINT in module main.asm"
                                               << "MSG-LINK-UNDEFINED"
                                               << "连接时符号没有定义";
        QTest::newRow("a shared page")
            << "**Error** prog.asm(7) Structure initialiser '<...>' expected"
            << "MSG-STRUC"
            << "p point <1,2>";
        QTest::newRow("the longer phrase wins") << "**Error** prog.asm(2) Constant expected in IF"
                                                << "MSG-CONDITIONAL"
                                                << "条件汇编不配对";
    }

    void f1OnOtherMessagesOpensTheirPages() {
        QFETCH(QString, line);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        ShellFixture shell;
        CMainFrame* frame = shell.Start({shell.WriteSource("prog.asm", "nop\r\n")});
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowActive(frame));
        CLogEdit* log = frame->m_wndLogBar->m_wndEdit;
        QVERIFY(log);
        log->setPlainText(line);
        log->setFocus();
        TRY_VERIFY(log->hasFocus());
        const QRect first = log->cursorRect(QTextCursor(log->document()->findBlockByNumber(0)));
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, first.center());
        QTest::keyClick(frame->windowHandle(), Qt::Key_F1);
        CHelpWnd* help = frame->HelpWindow();
        QVERIFY(help);
        QCOMPARE(help->CurrentKey(), key);
        QVERIFY2(help->Browser()->toPlainText().contains(shown), qPrintable(shown));
    }
};

QTEST_MAIN(MessageHelpTest)
#include "message_help_test.moc"
