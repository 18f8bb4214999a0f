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
    // The target is one argument: no shell sees it.
    QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{target});
}
