// The IDE program: one application object, its start-up, the event loop, its shut-down.
#include "app/main_frame.h"
#include "app/quill_app.h"
#include "app/startup_options.h"
#include "platform/ui_language.h"

#include <QApplication>
#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    std::string text;
    if (const auto code = InformationRequested(argc, argv, text)) {
        std::fputs(text.c_str(), stdout);
        return *code;
    }
    if (!DisplayReachable()) {
        std::fputs(kNoDisplayText, stderr);
        return 1;
    }
    UseChineseSystemLocale();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QUILL"));
    QApplication::setApplicationName(QStringLiteral("Quill"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.1"));
    // No display name of its own: the platform would append it to every window's title,
    // and each window carries its full title already (message boxes take the application
    // name as their caption).
    QApplication::setQuitOnLastWindowClosed(false);

    CQuillApp app;
    int result = 0;
    if (app.InitInstance(QApplication::arguments())) {
        // The program ends when its main window has gone.
        QObject::connect(app.GetMainFrame(), &QObject::destroyed, &application,
                         &QCoreApplication::quit);
        result = QApplication::exec();
    }
    const int exitCode = app.ExitInstance();
    return result != 0 ? result : exitCode;
}
