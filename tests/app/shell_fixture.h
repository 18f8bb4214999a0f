#pragma once
// Starts and ends the real IDE shell (application, frame, editor document and view) the
// way the program does, with settings in the test's private configuration folder.

#include "app/main_frame.h"
#include "app/quill_app.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Runs the event loop until `done()` holds or `timeoutMs` have passed, looking every
// millisecond or so: QTRY_* look only every 50 ms, longer than most of what they wait for.
template <typename Done> bool WaitFor(Done done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(1);
    }
    return true;
}

// As QTRY_VERIFY and QTRY_COMPARE (five seconds), with WaitFor's quicker look.
#define TRY_VERIFY(expr)                                                                           \
    do {                                                                                           \
        WaitFor([&] { return bool(expr); }, 5000);                                                 \
        QVERIFY(expr);                                                                             \
    } while (false)
#define TRY_COMPARE(actual, expected)                                                              \
    do {                                                                                           \
        WaitFor([&] { return (actual) == (expected); }, 5000);                                     \
        QCOMPARE(actual, expected);                                                                \
    } while (false)

class ShellFixture {
public:
    ShellFixture();
    ~ShellFixture();

    // Removes every setting (each test starts from a fresh store unless it writes some).
    static void ClearSettings();
    // Runs the start-up with these arguments (after the program name); the frame, or null.
    CMainFrame* Start(const QStringList& arguments);
    // Closes the frame as the user does and runs the shut-down.
    void Stop();
    QString WriteSource(const QString& name, const QByteArray& text);
    static QMenu* PopupOf(CMainFrame* frame, const QString& title);
    // Opens `menu` as a click on the menu bar does, brings its items up to date, closes it.
    static void OpenMenu(CMainFrame* frame, QMenu* menu);
    // Runs a real event loop for a moment, so that it waits for events (goes idle).
    static void RunEventLoopUntilIdle();

    std::unique_ptr<CQuillApp> app;
    bool started = false;
    QStringList messages; // texts of the message boxes shown
    QTemporaryDir dir;
};
