// Starting a program as the desktop shell would: hidden with no terminal, or shown in one.

#include "platform/app_directory.h"
#include "platform/shell_execute.h"
#include "platform/terminal.h"
#include "support/qt_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void WriteScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ShellExecuteTest : public QObject {
    Q_OBJECT
private slots:
    void terminalCommands_data();
    void terminalCommands();
    void hiddenStartRunsInTheFolderWithoutWaiting();
    void startsPutTheProgramFolderFirstOnPath();
    void thePathGetsTheProgramFolderFirstOnce_data();
    void thePathGetsTheProgramFolderFirstOnce();
    void aProgramThatCannotStartFailsBeforeAnyTerminal();
    void shownStartGoesToTheTerminal();
    void terminalsOpenOnTheIdesScreen();
    void shownStartWithoutAnyTerminalFails();

private:
    QTemporaryDir m_dir{qEnvironmentVariable("QUILL_TEST_SCRATCH", QDir::tempPath()) +
                        QStringLiteral("/shell-XXXXXX")};
};

void ShellExecuteTest::terminalCommands_data() {
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<QStringList>("command");
    const QStringList xtermFont = {"-fa", "DejaVu Sans Mono", "-fd", "WenQuanYi Micro Hei", "-fs",
                                   "11"};
    // xterm and its wrappers are titled after the program (not after themselves) and
    // open in the middle of the IDE's screen, 1024x768 here.
    const QStringList xtermWindow = {"-T", "a b.exe", "-geometry", "80x25+132+124"};
    QTest::newRow("xterm") << "/usr/bin/xterm"
                           << xtermFont + xtermWindow +
                                  QStringList{"-e", "/b/toolrelay", "a b.exe"};
    QTest::newRow("uxterm") << "/opt/none/uxterm"
                            << xtermFont + xtermWindow +
                                   QStringList{"-e", "/b/toolrelay", "a b.exe"};
    QTest::newRow("debian default")
        << "/opt/none/x-terminal-emulator" << QStringList{"-e", "/b/toolrelay", "a b.exe"};
    QTest::newRow("urxvt") << "/usr/bin/urxvt" << QStringList{"-e", "/b/toolrelay", "a b.exe"};
    QTest::newRow("gnome") << "/usr/bin/gnome-terminal"
                           << QStringList{"--working-directory=/w/", "--", "/b/toolrelay",
                                          "a b.exe"};
    QTest::newRow("xfce") << "/usr/bin/xfce4-terminal"
                          << QStringList{"--working-directory=/w/", "-x", "/b/toolrelay",
                                         "a b.exe"};
    QTest::newRow("konsole") << "/usr/bin/konsole"
                             << QStringList{"--workdir", "/w/", "-e", "/b/toolrelay", "a b.exe"};
    QTest::newRow("kitty") << "/usr/bin/kitty"
                           << QStringList{"--directory", "/w/", "/b/toolrelay", "a b.exe"};
}

void ShellExecuteTest::terminalCommands() {
    QFETCH(QString, terminal);
    QFETCH(QStringList, command);
    SetTerminalScreen(QRect(0, 0, 1024, 768));
    QCOMPARE(TerminalCommand(terminal, "/b/toolrelay", {"a b.exe"}, "/w/"), command);
    SetTerminalScreen(QRect());
}

// Wholly on the IDE's screen, wherever that screen lies; a screen too small for the
// window gets it at its top left corner.
void ShellExecuteTest::terminalsOpenOnTheIdesScreen() {
    struct Case {
        QRect screen;
        const char* geometry;
    };
    for (const Case& c : {Case{QRect(1024, 0, 1280, 1024), "80x25+1284+252"},
                          Case{QRect(0, 0, 640, 480), "80x25+0+0"},
                          Case{QRect(-1600, 200, 1600, 900), "80x25+-1180+390"}}) {
        SetTerminalScreen(c.screen);
        const QStringList window = TerminalWindowArguments("/usr/bin/xterm", "prog.exe");
        QCOMPARE(window, (QStringList{"-T", "prog.exe", "-geometry", c.geometry}));
    }
    SetTerminalScreen(QRect());
    QCOMPARE(TerminalWindowArguments("/usr/bin/xterm", "prog.exe"),
             (QStringList{"-T", "prog.exe"}));
    QVERIFY(TerminalWindowArguments("/usr/bin/konsole", "prog.exe").isEmpty());
}

void ShellExecuteTest::hiddenStartRunsInTheFolderWithoutWaiting() {
    const QString program = m_dir.path() + "/probe";
    const QString log = m_dir.path() + "/probe.log";
    WriteScript(program, "echo \"$(pwd)|$#|$1|$(readlink /proc/$$/fd/0)|$(readlink "
                         "/proc/$$/fd/1)\" > \"$(dirname \"$0\")/probe.log\"; sleep 2");
    QDir().mkpath(m_dir.path() + "/work");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(ShellExecute(program, "my prog.asm", m_dir.path() + "/work/", ShowCommand::Hide));
    QVERIFY(timer.elapsed() < 1000);
    TRY_VERIFY(!ReadFile(log).isEmpty());
    QCOMPARE(ReadFile(log), (m_dir.path() + "/work|1|my prog.asm|/dev/null|/dev/null\n").toUtf8());
}

// The short names tasm, tlink and debug lie in the program folder; what the IDE starts
// finds them there before anything else of the same name.
void ShellExecuteTest::startsPutTheProgramFolderFirstOnPath() {
    const QString saved = g_appDirectory;
    g_appDirectory = m_dir.path() + "/bin";
    const QString program = m_dir.path() + "/path-probe";
    const QString log = m_dir.path() + "/path-probe.log";
    WriteScript(program, "echo \"$PATH\" > \"$(dirname \"$0\")/path-probe.log\"");
    QVERIFY(ShellExecute(program, "x", m_dir.path(), ShowCommand::Hide));
    TRY_VERIFY(!ReadFile(log).isEmpty());
    g_appDirectory = saved;
    const QString path = QString::fromUtf8(ReadFile(log)).trimmed();
    QVERIFY2(path.startsWith(m_dir.path() + "/bin:"), qPrintable(path));
    QVERIFY(path.contains("/usr/bin"));
}

void ShellExecuteTest::thePathGetsTheProgramFolderFirstOnce_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/usr/bin:/bin"
                           << "/q/bin:/usr/bin:/bin";
    QTest::newRow("already later") << "/usr/bin:/q/bin:/bin"
                                   << "/q/bin:/usr/bin:/bin";
    QTest::newRow("already first") << "/q/bin:/usr/bin"
                                   << "/q/bin:/usr/bin";
    QTest::newRow("empty") << ""
                           << "/q/bin";
}

void ShellExecuteTest::thePathGetsTheProgramFolderFirstOnce() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QString saved = g_appDirectory;
    g_appDirectory = "/q/bin";
    const QString result = PathWithAppDirectoryFirst(path);
    g_appDirectory = saved;
    QCOMPARE(result, expected);
}

void ShellExecuteTest::aProgramThatCannotStartFailsBeforeAnyTerminal() {
    int launched = 0;
    SetTerminalLauncher([&](const QString&, const QStringList&, const QString&) {
        ++launched;
        return true;
    });
    const QString plain = m_dir.path() + "/plain";
    WriteScript(plain, "true");
    QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
    for (const ShowCommand show : {ShowCommand::Hide, ShowCommand::Show}) {
        QVERIFY(!ShellExecute(m_dir.path() + "/absent", "x.asm", m_dir.path(), show));
        QVERIFY(!ShellExecute(plain, "x.asm", m_dir.path(), show));
        QVERIFY(!ShellExecute(m_dir.path(), "x.asm", m_dir.path(), show)); // a folder
    }
    QCOMPARE(launched, 0);
    SetTerminalLauncher({});
}

void ShellExecuteTest::shownStartGoesToTheTerminal() {
    const QString program = m_dir.path() + "/shown";
    WriteScript(program, "true");
    QString terminal;
    QStringList arguments;
    QString directory;
    SetTerminalLauncher([&](const QString& t, const QStringList& a, const QString& d) {
        terminal = t;
        arguments = a;
        directory = d;
        return true;
    });
    qputenv("TERMINAL", "xterm");
    SetTerminalScreen(QRect()); // no IDE window has said where it is
    QVERIFY(ShellExecute(program, "hello.exe", "/w/", ShowCommand::Show));
    QVERIFY(terminal.endsWith("/xterm"));
    QCOMPARE(arguments, (QStringList{"-fa", "DejaVu Sans Mono", "-fd", "WenQuanYi Micro Hei", "-fs",
                                     "11", "-T", "hello.exe", "-e", program, "hello.exe"}));
    QCOMPARE(directory, QString("/w/"));
    SetTerminalLauncher({});
}

void ShellExecuteTest::shownStartWithoutAnyTerminalFails() {
    const QString program = m_dir.path() + "/lonely";
    WriteScript(program, "true");
    const QByteArray path = qgetenv("PATH");
    qunsetenv("TERMINAL");
    qputenv("PATH", m_dir.path().toUtf8() + "/nothing-here");
    const bool started = ShellExecute(program, "hello.exe", m_dir.path(), ShowCommand::Show);
    qputenv("PATH", path);
    QVERIFY(!started);
}

QTEST_MAIN(ShellExecuteTest)
#include "shell_execute_test.moc"
