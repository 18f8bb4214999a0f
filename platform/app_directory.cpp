/*
 * Moves the program folder to the front of a colon-separated PATH: with /ide, "/bin::/ide" becomes
 * "/ide:/bin".
 */
#include "platform/app_directory.h"

#include <QStringList>

QString g_appDirectory;

QString PathWithAppDirectoryFirst(const QString& path) {
    if (g_appDirectory.isEmpty()) return path;
    QStringList folders = path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders.removeAll(g_appDirectory);
    folders.prepend(g_appDirectory);
    return folders.join(QLatin1Char(':'));
}
