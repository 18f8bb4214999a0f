/*
 * Resolves a file name from a message against the compiled source's folder, and compares paths by
 * the files they lead to.
 */
#include "build/message_file.h"

#include <QDir>
#include <QFileInfo>

QString FindMessageFile(const QString& named, const QString& compiledFolder) {
    if (named.isEmpty()) return {};
    QString name = named;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute name disregards the folder.
    const QFileInfo given(QDir(compiledFolder), name);
    if (given.isFile()) return given.absoluteFilePath();
    // The folders as written, the file's own name in any case.
    const QDir folder = given.absoluteDir();
    // The name serves as a wildcard pattern here, matched without regard to case, so the
    // comparison below drops files that only fit the pattern.
    const QStringList matches =
        folder.entryList({given.fileName()}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& match : matches)
        if (match.compare(given.fileName(), Qt::CaseInsensitive) == 0)
            return folder.absoluteFilePath(match);
    return {};
}

bool SameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    // A canonical path is empty for a file that doesn't exist; then the absolute paths decide.
    if (!canonicalA.isEmpty() && !canonicalB.isEmpty()) return canonicalA == canonicalB;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}
