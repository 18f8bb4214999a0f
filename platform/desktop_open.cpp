#include "platform/desktop_open.h"

#include <QProcess>
#include <QStringList>

DesktopOpener& TheDesktopOpener() {
    static DesktopOpener opener;
    return opener;
}

void DesktopOpen(const QString& target) {
    if (TheDesktopOpener()) {
        TheDesktopOpener()(target);
        return;
    }
    // The target is one argument: no shell sees it. What the opener prints (no browser, no
    // mail client) goes nowhere: a failure is silent.
    QProcess process;
    process.setProgram(QStringLiteral("xdg-open"));
    process.setArguments({target});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}
