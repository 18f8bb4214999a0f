/*
 * Runs the application inside the test process, from InitInstance to ExitInstance, and gives tests
 * the helpers they need in between. The constructor points the document prompt hook at this
 * object, so a message box becomes an entry in messages with the answer No and cannot block a
 * test. The destructor stops the application first and clears the hook last, because closing the
 * frame can still prompt and the hook holds this fixture's address.
 */
#include "shell_fixture.h"

#include "platform/document.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

ShellFixture::ShellFixture() {
    TheDocumentPrompts().messageBox = [this](const QString& text, PromptButtons) {
        messages.append(text);
        return PromptAnswer::No;
    };
}

ShellFixture::~ShellFixture() {
    Stop();
    TheDocumentPrompts().messageBox = nullptr;
}

void ShellFixture::ClearSettings() {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "QUILL", "Quill");
    settings.clear();
    settings.sync();
}

CMainFrame* ShellFixture::Start(const QStringList& arguments) {
    app = std::make_unique<CQuillApp>();
    started = app->InitInstance(QStringList{QStringLiteral("quill")} + arguments);
    return started ? app->GetMainFrame() : nullptr;
}

void ShellFixture::Stop() {
    // Makes a second call harmless, so the destructor can follow an explicit Stop.
    if (!app) return;
    if (CMainFrame* frame = app->GetMainFrame()) frame->close();
    // No event loop runs here, so deferred deletes are delivered by hand while the application
    // object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app->ExitInstance();
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString ShellFixture::WriteSource(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
    return path;
}

QMenu* ShellFixture::PopupOf(CMainFrame* frame, const QString& title) {
    for (QAction* action : frame->menuBar()->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

void ShellFixture::OpenMenu(CMainFrame* frame, QMenu* menu) {
    (void)frame;
    menu->popup(QPoint(0, 0));
    TRY_VERIFY(menu->isVisible());
    menu->hide();
}

void ShellFixture::RunEventLoopUntilIdle() {
    ::RunEventLoopUntilIdle();
}
