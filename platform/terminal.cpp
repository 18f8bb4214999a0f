#include "platform/terminal.h"

#include <QProcess>
#include <QStandardPaths>

namespace {
TerminalStarter& Starter() {
    static TerminalStarter starter;
    return starter;
}

bool StartDetached(const QString& program, const QString& folder) {
    return QProcess::startDetached(program, {}, folder);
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

void SetTerminalStarter(TerminalStarter starter) {
    Starter() = std::move(starter);
}

bool OpenTerminalIn(const QString& folder) {
    const QString program = FindTerminalProgram();
    if (program.isEmpty()) return false;
    return Starter() ? Starter()(program, folder) : StartDetached(program, folder);
}
