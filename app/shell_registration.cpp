/*
 * Builds a MIME definition, a desktop entry and an icon in memory on each call and writes those
 * that differ from what is on disk. RegisterShellFileTypes drives it all: WriteIfChanged reports
 * whether a file was replaced, and that decides which desktop database tool is started. With
 * nothing changed, no tool runs. The tools are detached, so registration does not wait for them or
 * learn how they ended.
 */
#include "app/shell_registration.h"

#include "app/artwork.h"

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

QByteArray IconPng() {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The size must match the 32x32 icon folder the picture is written to.
    MainIconPixmap(32).save(&buffer, "PNG");
    return png;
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

bool RegisterShellFileTypes(const QString& executablePath) {
    // A line break would end the Exec line early and let the rest become keys of its own.
    if (executablePath.isEmpty() || executablePath.contains(QLatin1Char('\n')) ||
        executablePath.contains(QLatin1Char('\r')))
        return false;
    const QString data = DataHome();
    const QString mime = QString::fromLatin1(kDocumentMimeType);
    const QString iconName = QStringLiteral("quill");

    const QByteArray mimeXml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"%1\">\n"
            "    <comment>%2</comment>\n"
            "    <comment xml:lang=\"zh_CN\">Quill 汇编源程序</comment>\n"
            "    <sub-class-of type=\"text/plain\"/>\n"
            "    <generic-icon name=\"text-x-generic\"/>\n"
            "    <glob pattern=\"*.asm\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n")
            .arg(mime, QString::fromLatin1(kDocumentTypeName))
            .toUtf8();
    // "%f" is not a numbered place-holder, so arg() leaves it for the desktop, which puts the
    // opened file's path there; FileArgument picks it up at start-up. All values go in with one
    // arg() call, so a "%1" within a value is not replaced in turn.
    const QByteArray desktopEntry = QStringLiteral("[Desktop Entry]\n"
                                                   "Type=Application\n"
                                                   "Name=Quill\n"
                                                   "Comment=%1\n"
                                                   "Exec=%2 %f\n"
                                                   "Icon=%3\n"
                                                   "MimeType=%4;\n"
                                                   "Terminal=false\n"
                                                   "Categories=Development;IDE;\n")
                                        .arg(QString::fromLatin1(kDocumentTypeName),
                                             DesktopExecQuote(executablePath), iconName, mime)
                                        .toUtf8();

    const bool mimeChanged =
        WriteIfChanged(data + QStringLiteral("/mime/packages/quill-document.xml"), mimeXml);
    const bool desktopChanged = WriteIfChanged(
        data + QStringLiteral("/applications/%1.desktop").arg(QString::fromLatin1(kDocumentTypeId)),
        desktopEntry);
    WriteIfChanged(data + QStringLiteral("/icons/hicolor/32x32/apps/quill.png"), IconPng());

    // Each tool runs after its file is in place, and only if that file changed.
    if (mimeChanged)
        RunIfPresent(QStringLiteral("update-mime-database"), data + QStringLiteral("/mime"));
    if (desktopChanged)
        RunIfPresent(QStringLiteral("update-desktop-database"),
                     data + QStringLiteral("/applications"));
    return mimeChanged || desktopChanged;
}
