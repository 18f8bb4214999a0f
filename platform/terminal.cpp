#include "platform/terminal.h"

#include "platform/app_directory.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <mutex>

namespace {
std::mutex& ScreenMutex() {
    static std::mutex mutex;
    return mutex;
}
QRect& Screen() {
    static QRect area;
    return area;
}

bool IsXterm(const QString& terminal) {
    static const char* const xterms[] = {"xterm", "uxterm", "lxterm", "koi8rxterm"};
    const QFileInfo info(terminal);
    const QString canonical =
        info.exists() ? QFileInfo(info.canonicalFilePath()).fileName() : QString();
    for (const char* name : xterms)
        if (info.fileName() == QLatin1String(name) || canonical == QLatin1String(name)) return true;
    return false;
}

TerminalStarter& Starter() {
    static TerminalStarter starter;
    return starter;
}

bool StartDetached(const QString& program, const QString& folder) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(
        TerminalFontArguments(program) +
        TerminalWindowArguments(
            program, QStringLiteral("命令提示符 - %1").arg(QFileInfo(folder).fileName())));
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
    if (!IsXterm(terminal)) return {};
    return {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("-fd"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("-fs"), QStringLiteral("11")};
}

QStringList TerminalWindowArguments(const QString& terminal, const QString& title) {
    if (!IsXterm(terminal)) return {};
    // Without a title of its own the window is called after the terminal program.
    QStringList arguments = {QStringLiteral("-T"), title};
    QRect area;
    {
        std::lock_guard lock(ScreenMutex());
        area = Screen();
    }
    if (area.isValid()) {
        // In the middle of the IDE's screen, and wholly on it where it fits.
        const int x = area.x() + std::max(0, (area.width() - kTerminalWidthPixels) / 2);
        const int y = area.y() + std::max(0, (area.height() - kTerminalHeightPixels) / 2);
        arguments
            << QStringLiteral("-geometry")
            << QStringLiteral("%1x%2+%3+%4").arg(kTerminalColumns).arg(kTerminalRows).arg(x).arg(y);
    }
    return arguments;
}

void SetTerminalScreen(const QRect& area) {
    std::lock_guard lock(ScreenMutex());
    Screen() = area;
}

void SetTerminalStarter(TerminalStarter starter) {
    Starter() = std::move(starter);
}

bool OpenTerminalIn(const QString& folder) {
    const QString program = FindTerminalProgram();
    if (program.isEmpty()) return false;
    return Starter() ? Starter()(program, folder) : StartDetached(program, folder);
}
