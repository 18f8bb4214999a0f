#include "app/shell_registration.h"

#include "app/artwork.h"
#include "app/desktop_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
QString DataHome() {
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and the usual
    // folder under the home directory is used.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// Where the desktop looks for system-wide entries, as the XDG base directories say.
QStringList DataDirs() {
    QStringList dirs;
    for (const QString& dir : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':')))
        if (QDir::isAbsolutePath(dir)) dirs << QDir::cleanPath(dir);
    if (dirs.isEmpty()) dirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return dirs;
}

// The files a build-tree copy writes under the user's data folder.
struct UserEntries {
    QString desktop, mime, icon;
};

UserEntries UserEntriesUnder(const QString& data) {
    return {data + QStringLiteral("/applications/%1.desktop").arg(QLatin1String(kDocumentTypeId)),
            data + QStringLiteral("/mime/packages/quill-document.xml"),
            data + QStringLiteral("/icons/hicolor/32x32/apps/quill.png")};
}

// True only when new content was put in place; false means either that the file already matched or
// that writing failed.
bool WriteIfChanged(const QString& path, const QByteArray& content) {
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) return false;
    existing.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(content);
    return file.commit();
}

// Started and left to run; what it prints goes nowhere, as registration is silent.
void RunIfPresent(const QString& tool, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return;
    QProcess process;
    process.setProgram(program);
    process.setArguments({folder});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A detached process does not depend on the local QProcess, which is gone when this function
    // returns.
    process.startDetached();
}

void RefreshCaches(const QString& data, bool mimeChanged, bool desktopChanged) {
    if (mimeChanged)
        RunIfPresent(QStringLiteral("update-mime-database"), data + QStringLiteral("/mime"));
    if (desktopChanged)
        RunIfPresent(QStringLiteral("update-desktop-database"),
                     data + QStringLiteral("/applications"));
}

QByteArray IconPng() {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    MainIconPixmap(32).save(&buffer, "PNG");
    return png;
}

// The package's desktop entry with its Exec line pointing at `executablePath`.
QByteArray UserDesktopEntry(const QString& executablePath) {
    QString entry = QString::fromUtf8(kSystemDesktopEntry);
    entry.replace(QStringLiteral("\nExec=quill %f\n"),
                  QStringLiteral("\nExec=%1 %f\n").arg(DesktopExecQuote(executablePath)));
    return entry.toUtf8();
}

// The program that the user's desktop entry of ours starts; empty when it has none.
QString UserEntryProgram(const QString& desktopPath) {
    QFile file(desktopPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Exec=")) return DesktopExecProgram(QString::fromUtf8(line.mid(5)));
    return {};
}
} // namespace

QString DesktopExecQuote(const QString& path) {
    // Inside double quotes, ", `, $ and \ are escaped with a backslash; the desktop entry's
    // own string escaping doubles each backslash again.
    QString quoted;
    for (QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Runs after the loop so that the added backslashes are doubled too: "a$b" becomes "a\$b",
    // then "a\\$b". One backslash in the path ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A lone % would start a field code in the Exec key, so a literal one is written twice.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DesktopExecProgram(const QString& exec) {
    // The reverse of DesktopExecQuote, in the reverse order: the string escaping, then the
    // quoting of the first argument, then the doubled percent signs.
    QString value = exec;
    value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (!value.startsWith(QLatin1Char('"'))) return {};
    QString program;
    for (int i = 1; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('"'))
            return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            program += value[++i];
            continue;
        }
        program += c;
    }
    return {}; // no closing quote
}

bool InstalledWithSystemEntries(const QString& executablePath) {
    QDir folder = QFileInfo(executablePath).absoluteDir();
    if (folder.dirName() != QStringLiteral("quill") || !folder.cdUp() ||
        folder.dirName() != QStringLiteral("lib") || !folder.cdUp())
        return false;
    const QString share = QDir::cleanPath(folder.absolutePath() + QStringLiteral("/share"));
    const QString entry =
        share + QStringLiteral("/applications/%1.desktop").arg(QLatin1String(kDesktopEntryId));
    return QFileInfo(entry).isFile() && DataDirs().contains(share);
}

ShellEntries RegisterShellFileTypes(const QString& executablePath) {
    // A line break would end the Exec line early and let the rest become keys of its own.
    if (executablePath.isEmpty() || executablePath.contains(QLatin1Char('\n')) ||
        executablePath.contains(QLatin1Char('\r')))
        return ShellEntries::Unchanged;
    const QString data = DataHome();
    const UserEntries files = UserEntriesUnder(data);

    if (InstalledWithSystemEntries(executablePath)) {
        // The system's entries serve this copy. Ours in the home stay while the build tree
        // they start is there (a developer's), and go once it is gone.
        if (!QFileInfo::exists(files.desktop) && !QFileInfo::exists(files.mime))
            return ShellEntries::Unchanged;
        const QString program = UserEntryProgram(files.desktop);
        if (!program.isEmpty() && QFileInfo(program).isFile()) return ShellEntries::Unchanged;
        const bool mimeRemoved = QFile::remove(files.mime);
        const bool desktopRemoved = QFile::remove(files.desktop);
        QFile::remove(files.icon);
        RefreshCaches(data, mimeRemoved, desktopRemoved);
        return ShellEntries::Removed;
    }

    // Rewritten when anything differs, above all the program path of a moved build tree.
    const bool mimeChanged = WriteIfChanged(files.mime, QByteArray(kMimeTypeXml));
    const bool desktopChanged = WriteIfChanged(files.desktop, UserDesktopEntry(executablePath));
    WriteIfChanged(files.icon, IconPng());
    RefreshCaches(data, mimeChanged, desktopChanged);
    return mimeChanged || desktopChanged ? ShellEntries::Written : ShellEntries::Unchanged;
}
