// Where the keyboard goes in the real shell: to the editor from the start, after New and
// Open and after a dialog; never to a button of the toolbar or the output bar, which a
// click leaves with the editor; Esc in the output bar gives it back to the editor.
#include "shell_fixture.h"

#include "build/output_bar.h"
#include "editor/quill_view.h"
#include "platform/standard_ids.h"
#include "platform/tool_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

class FocusTest : public QObject {
    Q_OBJECT

    static CRichEditCtrl* EditorOf(CMainFrame* frame) {
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        return view ? &view->GetRichEditCtrl() : nullptr;
    }
    // Real keys to the frame's window: they go wherever its keyboard focus is.
    static void Type(CMainFrame* frame, const QList<Qt::Key>& keys) {
        for (const Qt::Key key : keys) QTest::keyClick(frame->windowHandle(), key);
    }
    // Starts with a small file, waits until the frame is active; the frame or null.
    CMainFrame* StartActive(ShellFixture& shell) {
        CMainFrame* frame = shell.Start({shell.WriteSource("prog.asm", "nop\r\n")});
        if (frame && !QTest::qWaitForWindowActive(frame)) return nullptr;
        return frame;
    }

private slots:
    void init() { ShellFixture::ClearSettings(); }

    void typingRightAfterStartGoesToTheEditor() {
        ShellFixture shell;
        CMainFrame* frame = StartActive(shell);
        QVERIFY(frame);
        CRichEditCtrl* edit = EditorOf(frame);
        QVERIFY(edit);
        QCOMPARE(QApplication::focusWidget(), edit);
        Type(frame, {Qt::Key_X, Qt::Key_Space});
        QCOMPARE(edit->StreamOut(), QByteArray("x nop\r"));
        QVERIFY(frame->m_wndLogBar->isVisible()); // the Space did not close the output bar
    }

    void noButtonOfTheBarsTakesTheKeyboard() {
        ShellFixture shell;
        CMainFrame* frame = StartActive(shell);
        QVERIFY(frame);
        QList<QAbstractButton*> buttons = frame->m_wndToolBar->findChildren<QAbstractButton*>();
        buttons += frame->m_wndLogBar->findChildren<QAbstractButton*>();
        QVERIFY(buttons.size() > 5);
        for (QAbstractButton* button : buttons)
            QVERIFY2(button->focusPolicy() == Qt::NoFocus, qPrintable(button->objectName()));
    }

    void typingAfterAClickOnTheOutputBarsCloseGoesToTheEditor() {
        ShellFixture shell;
        CMainFrame* frame = StartActive(shell);
        QVERIFY(frame);
        CRichEditCtrl* edit = EditorOf(frame);
        auto* close = frame->m_wndLogBar->findChild<QToolButton*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!frame->m_wndLogBar->isVisible());
        QCOMPARE(QApplication::focusWidget(), edit);
        Type(frame, {Qt::Key_A});
        QCOMPARE(edit->StreamOut(), QByteArray("anop\r"));
    }

    void escapeFromTheOutputBarGivesTheKeyboardBack() {
        ShellFixture shell;
        CMainFrame* frame = StartActive(shell);
        QVERIFY(frame);
        CRichEditCtrl* edit = EditorOf(frame);
        CLogEdit* log = frame->m_wndLogBar->m_wndEdit;
        log->SetWindowText(QStringLiteral("prog.asm(1) nothing to see"));
        QTest::mouseClick(log->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTRY_COMPARE(QApplication::focusWidget(), log);
        Type(frame, {Qt::Key_B}); // read-only: nothing happens
        QCOMPARE(edit->StreamOut(), QByteArray("nop\r"));
        Type(frame, {Qt::Key_Escape});
        QCOMPARE(QApplication::focusWidget(), edit);
        Type(frame, {Qt::Key_C});
        QCOMPARE(edit->StreamOut(), QByteArray("cnop\r"));
    }

    void afterADialogTheEditorHasTheKeyboard() {
        ShellFixture shell;
        CMainFrame* frame = StartActive(shell);
        QVERIFY(frame);
        CRichEditCtrl* edit = EditorOf(frame);
        // About, closed with Esc as a student does.
        bool closed = false;
        QTimer::singleShot(0, [&] {
            TRY_VERIFY(QApplication::activeModalWidget());
            QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
            closed = true;
        });
        shell.app->OnCmdMsg(afx_ids::ID_APP_ABOUT, nullptr); // About
        QVERIFY(closed);
        // The keyboard the frame gets back when it is active again (a window manager does
        // that as the dialog goes; here the test does) is the editor's.
        QCOMPARE(frame->focusWidget(), edit);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QCOMPARE(QApplication::focusWidget(), edit);
        Type(frame, {Qt::Key_D});
        QCOMPARE(edit->StreamOut(), QByteArray("dnop\r"));
    }
};

QTEST_MAIN(FocusTest)
#include "focus_test.moc"
