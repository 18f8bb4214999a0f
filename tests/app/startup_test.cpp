// Start-up as the command line asks: no argument runs New with its dialog before the
// window shows (Cancel ends with no window); a path opens that file; a file that cannot
// be opened is reported and ends the program. The frame saves its layout in every case.
#include "shell_fixture.h"

#include "editor/new_doc_dlg.h"
#include "editor/quill_view.h"
#include "platform/doc_template.h"
#include "platform/document.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <QTimer>

namespace {
// Answers the first modal dialog with `key`, noting whether any main window was visible
// while it was up.
struct DialogAnswer {
    // Stays false until a modal dialog is found; the two fields below mean something only once it
    // is true.
    bool seen = false;
    bool windowVisibleMeanwhile = false;
    QString className;

    void Arm(Qt::Key key) {
        // Arm comes before Start, because Start does not return while the dialog is up. The
        // dialog's own event loop then delivers this timer.
        QTimer::singleShot(50, [this, key] { Poll(key); });
    }
    void Poll(Qt::Key key) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // No dialog yet, so look again in 20 ms; after the first look at 50 ms the next ones
            // come at about 70 and 90 ms.
            QTimer::singleShot(20, [this, key] { Poll(key); });
            return;
        }
        seen = true;
        className = modal->metaObject()->className();
        // Look at the windows before sending the key: the key ends the dialog, and start-up may
        // then show the frame.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(top) && top->isVisible()) windowVisibleMeanwhile = true;
        QTest::keyClick(modal, key);
    }
};

bool AnyMainWindowVisible() {
    // Hidden windows are listed among the top-level widgets too, so existence alone is not enough
    // and visibility is tested as well.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(top) && top->isVisible()) return true;
    return false;
}
} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, so the settings a test reads back cannot come
    // from an earlier one.
    void init() { ShellFixture::ClearSettings(); }

    void noArgumentRunsNewBeforeTheWindowShows() {
        ShellFixture shell;
        DialogAnswer answer;
        answer.Arm(Qt::Key_Return);
        // Returns only after the armed Return key has closed the dialog, so the answer's fields
        // are final from here on.
        CMainFrame* frame = shell.Start({});
        QVERIFY(answer.seen);
        QCOMPARE(answer.className, QString("CNewDocDlg"));
        QVERIFY(!answer.windowVisibleMeanwhile);
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->GetActiveDocument()->GetTitle(), CDocument::UntitledTitle());
        QVERIFY(frame->acceptDrops());
    }

    void cancellingTheFirstNewEndsWithNoWindow() {
        ShellFixture shell;
        DialogAnswer answer;
        answer.Arm(Qt::Key_Escape);
        QVERIFY(!shell.Start({}));
        QVERIFY(answer.seen);
        QVERIFY(!shell.started);
        // The test has not gone back to an event loop, so deferred deletes may still be waiting;
        // deliver them before looking for leftover windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!AnyMainWindowVisible());
        // Start keeps the application object even when InitInstance fails, so it can still be
        // asked for its frame.
        QVERIFY(!shell.app->GetMainFrame());
        // The frame was made, so it saved its placement and layout as it went.
        CQuillApp store;
        // A second application object reads the stored settings. The default of -1 differs from
        // the expected 1, so a value that was never written fails the check.
        QCOMPARE(store.GetProfileInt("Frame", "Status", -1), 1u);
        // Here the default is 0, so a missing entry fails the test for a positive number.
        QVERIFY(store.GetProfileInt("LogBarState-Summary", "Bars", 0) > 0);
        QVERIFY(store.GetProfileInt("LogBarState-SCBar-123", "sizeHorzCY", 0) > 0);
    }

    void aFileArgumentOpensItWithoutTheNewDialog() {
        ShellFixture shell;
        const QString path = shell.WriteSource("hello.asm", "code segment\r\n");
        DialogAnswer answer;
        // If the New dialog did appear, Escape would cancel it, and the test would fail instead of
        // waiting for a user.
        answer.Arm(Qt::Key_Escape);
        CMainFrame* frame = shell.Start({path});
        QVERIFY(frame);
        // Leaves time for the 50 ms timer and a few further looks; without the wait, seen could be
        // false just because nobody had looked yet.
        QTest::qWait(100);
        QVERIFY(!answer.seen);
        QCOMPARE(frame->GetActiveDocument()->GetPathName(), path);
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        QVERIFY(view);
        // The line end is two bytes in the file but one character in the view: 14 bytes on disk
        // become 13 characters.
        QCOMPARE(view->GetRichEditCtrl().text(), QString("code segment\r"));
        QCOMPARE(shell.app->GetRecentFileList().value(0), path);
        QVERIFY(shell.messages.isEmpty());
    }

    void aFileThatCannotBeOpenedIsReportedAndEndsTheProgram() {
        ShellFixture shell;
        const QString missing = shell.dir.filePath("missing.asm");
        QVERIFY(!shell.Start({missing}));
        // The box was answered by the fixture's hook; exactly one entry means the failure was
        // reported once.
        QCOMPARE(shell.messages.size(), 1);
        QVERIFY2(shell.messages[0].contains("missing.asm"), qPrintable(shell.messages[0]));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!AnyMainWindowVisible());
        CQuillApp store;
        QCOMPARE(store.GetProfileInt("Frame", "Status", -1), 1u);
    }

    void aRelativePathIsTakenFromTheCurrentFolder() {
        ShellFixture shell;
        const QString path = shell.WriteSource("rel.asm", "nop\r\n");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(shell.dir.path()));
        CMainFrame* frame = shell.Start({"rel.asm"});
        // Goes back before the first check, because a failing QVERIFY returns at once and would
        // leave later tests in the temporary folder.
        QDir::setCurrent(before);
        QVERIFY(frame);
        QCOMPARE(frame->GetActiveDocument()->GetPathName(), path);
        QCOMPARE(shell.app->GetRecentFileList().value(0), path);
    }

    void switchesAreSkippedOnTheCommandLine() {
        ShellFixture shell;
        const QString path = shell.WriteSource("s.asm", "nop\r\n");
        // The switch stands before the path, so taking the first argument as the file name would
        // fail here.
        CMainFrame* frame = shell.Start({"-style=fusion", path});
        QVERIFY(frame);
        QCOMPARE(frame->GetActiveDocument()->GetPathName(), path);
    }

    void theRelayEndpointIsRegistered() {
        ShellFixture shell;
        QVERIFY(shell.Start({shell.WriteSource("r.asm", "nop\r\n")}));
        const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        bool found = false;
        // QDir::System is needed for sockets and pipes, which QDir::Files alone does not list.
        QDirIterator it(runtime.path(), {"QUILLWIN.*"}, QDir::System | QDir::Files,
                        QDirIterator::Subdirectories);
        // Another running instance may have an endpoint that fits the pattern, so the process id
        // has to appear in the path as well.
        while (it.hasNext())
            found |= it.next().contains(QString::number(QCoreApplication::applicationPid()));
        QVERIFY(found);
    }
};

// Supplies the QApplication that the widgets need and runs the slots above in the order of their
// declaration.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
