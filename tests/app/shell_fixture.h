#pragma once
// Starts and ends the real IDE shell (application, frame, editor document and view) the
// way the program does, with settings in the test's private configuration folder.

#include "app/main_frame.h"
#include "app/quill_app.h"
#include "support/qt_wait.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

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
