#include "platform/shell_execute.h"

#include "platform/app_directory.h"
#include "platform/terminal.h"

#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::mutex& LauncherMutex() {
    static std::mutex mutex;
    return mutex;
}

TerminalLauncher& Launcher() {
    static TerminalLauncher launcher;
    return launcher;
}

// Starts argv in `directory` with its standard streams on /dev/null, in a session of its
// own, and reaps it when it ends so no finished child lingers. The child stays a child of
// the IDE, so the relay can tell which IDE started it.
bool SpawnDetached(const QString& program, const QStringList& arguments, const QString& directory,
                   const QStringList& environment) {
    std::vector<std::string> words = {program.toStdString()};
    for (const QString& argument : arguments) words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string folder = directory.toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The environment as it is, with the program folder first on PATH and the given
    // variables in place of any of the same name.
    std::vector<std::string> variables;
    bool hasPath = false;
    auto given = [&](const std::string& variable) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        for (const QString& extra : environment)
            if (extra.toStdString().starts_with(name)) return true;
        return false;
    };
    for (const QString& extra : environment) variables.push_back(extra.toStdString());
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        if (given(variable)) continue;
        if (variable.starts_with("PATH=")) {
            hasPath = true;
            variable =
                "PATH=" +
                PathWithAppDirectoryFirst(QString::fromStdString(variable.substr(5))).toStdString();
        }
        variables.push_back(std::move(variable));
    }
    if (!hasPath) variables.push_back("PATH=" + PathWithAppDirectoryFirst(QString()).toStdString());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, words[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool IsStartable(const QString& program) {
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable();
}

} // namespace

QStringList TerminalCommand(const QString& terminal, const QString& program,
                            const QStringList& arguments, const QString& directory) {
    const QString name = QFileInfo(terminal).fileName();
    // The window is called after the program the student runs (the DOS program an
    // argument names, otherwise the program itself).
    QString title = QFileInfo(program).fileName();
    for (const QString& argument : arguments)
        if (argument.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ||
            argument.endsWith(QLatin1String(".com"), Qt::CaseInsensitive))
            title = QFileInfo(argument).fileName();
    QStringList command =
        TerminalFontArguments(terminal) + TerminalWindowArguments(terminal, title);
    if (name == QLatin1String("gnome-terminal")) {
        command << QStringLiteral("--working-directory=") + directory << QStringLiteral("--");
    } else if (name == QLatin1String("xfce4-terminal") || name == QLatin1String("mate-terminal")) {
        command << QStringLiteral("--working-directory=") + directory << QStringLiteral("-x");
    } else if (name == QLatin1String("konsole")) {
        command << QStringLiteral("--workdir") << directory << QStringLiteral("-e");
    } else if (name == QLatin1String("kitty")) {
        command << QStringLiteral("--directory") << directory;
    } else {
        // xterm, x-terminal-emulator, urxvt, alacritty, lxterminal and the like.
        command << QStringLiteral("-e");
    }
    command << program << arguments;
    return command;
}

void SetTerminalLauncher(TerminalLauncher launcher) {
    std::lock_guard lock(LauncherMutex());
    Launcher() = std::move(launcher);
}

bool ShellExecute(const QString& program, const QString& argument, const QString& directory,
                  ShowCommand show) {
    return ShellExecute(program, QStringList{argument}, directory, show);
}

bool ShellExecute(const QString& program, const QStringList& arguments, const QString& directory,
                  ShowCommand show, const QStringList& environment) {
    if (!IsStartable(program)) return false;
    if (show == ShowCommand::Hide) return SpawnDetached(program, arguments, directory, environment);

    const QString terminal = FindTerminalProgram();
    if (terminal.isEmpty()) return false;
    const QStringList command = TerminalCommand(terminal, program, arguments, directory);
    TerminalLauncher launcher;
    {
        std::lock_guard lock(LauncherMutex());
        launcher = Launcher();
    }
    if (launcher) return launcher(terminal, command, directory);
    return SpawnDetached(terminal, command, directory, environment);
}
