#include "platform/terminal.h"

#include "platform/app_directory.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
TerminalStarter& Starter() {
    static TerminalStarter starter;
    return starter;
}

bool StartDetached(const QString& program, const QString& folder) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(TerminalFontArguments(program));
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       PathWithAppDirectoryFirst(environment.value(QStringLiteral("PATH"))));
    process.setProcessEnvironment(environment);
    return process.startDetached();
}
} // namespace

QString FindTerminalProgram() {
    const QString preferred = qEnvironmentVariable("TERMINAL").trimmed();
    if (!preferred.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(preferred);
        if (!found.isEmpty()) return found;
    }
    static const char* const fallbacks[] = {
        "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "mate-terminal",
        "lxterminal",          "alacritty",      "kitty",   "urxvt",          "xterm"};
    for (const char* name : fallbacks) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    return {};
}

QStringList TerminalFontArguments(const QString& terminal) {
    // xterm's default bitmap font has no Chinese glyphs, so the pause prompt and Chinese
    // file names would show as blanks. One FreeType face for everything takes the width of
    // the Chinese face that fills in and spaces out plain text ("H e l l o"), so the Latin
    // text gets a monospace face and the double-width characters the Chinese one.
    static const char* const xterms[] = {"xterm", "uxterm", "lxterm", "koi8rxterm"};
    const QFileInfo info(terminal);
    const QString canonical =
        info.exists() ? QFileInfo(info.canonicalFilePath()).fileName() : QString();
    for (const char* name : xterms)
        if (info.fileName() == QLatin1String(name) || canonical == QLatin1String(name))
            return {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
                    QStringLiteral("-fd"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("-fs"), QStringLiteral("11")};
    return {};
}

void SetTerminalStarter(TerminalStarter starter) {
    Starter() = std::move(starter);
}

bool OpenTerminalIn(const QString& folder) {
    const QString program = FindTerminalProgram();
    if (program.isEmpty()) return false;
    return Starter() ? Starter()(program, folder) : StartDetached(program, folder);
}
