// The lock-key panes read the X server's own indicators: on an X server without keyboard
// LEDs (Xvfb here, a remote desktop for a student) Caps Lock and Num Lock still show.

#include "platform/lock_keys.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <memory>
#include <unistd.h>

namespace {
// Starts a private X server before any QApplication exists, then presses lock keys with xdotool
// and reads their state back through the platform functions. StartServer sets g_display and
// g_server; main exports the name so that the test's own reads reach that server, and PressKey
// passes the same name to its child process. The server is stopped after the application has been
// destroyed. Where the server cannot be started, main prints a skip line and returns 0.
QString g_display;
std::unique_ptr<QProcess> g_server;

// An X server of the test's own, on a display number nobody uses.
bool StartServer() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return false;
    // The process id spreads out runs that start together: pid 1234 begins at 434. A socket or a
    // lock file marks a number as taken.
    for (int number = 200 + getpid() % 500; number < 1000; ++number) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        g_display = QStringLiteral(":%1").arg(number);
        g_server = std::make_unique<QProcess>();
        g_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        g_server->start(xvfb, {g_display, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!g_server->waitForStarted()) return false;
        // A started process is not yet listening, so this waits up to about 5 seconds for the
        // socket, and gives up early if the server exits.
        for (int i = 0; i < 500 && g_server->state() == QProcess::Running; ++i) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) return true;
            QTest::qSleep(10);
        }
        return false;
    }
    return false;
}

void PressKey(const char* key) {
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), g_display);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
    QVERIFY(xdotool.waitForFinished(10000));
    QCOMPARE(xdotool.exitCode(), 0);
}
} // namespace

class LockKeysX11Test : public QObject {
    Q_OBJECT
private slots:
    void theServersIndicatorsAreShown();
};

void LockKeysX11Test::theServersIndicatorsAreShown() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    const auto initial = ReadXServerLockKeys();
    QVERIFY(initial.has_value());
    QVERIFY(!initial->caps);
    QVERIFY(!initial->num);
    // Reads the server afresh on each call, so that TRY_VERIFY can poll until the key press has
    // taken effect.
    const auto state = [] { return ReadXServerLockKeys().value_or(LockKeyState{}); };
    PressKey("Caps_Lock");
    TRY_VERIFY(state().caps);
    QVERIFY(!state().num);
    QVERIFY(ReadShownLockKeys().caps);
    PressKey("Num_Lock");
    TRY_VERIFY(state().num);
    PressKey("Caps_Lock");
    TRY_VERIFY(!state().caps);
    QVERIFY(state().num);
    PressKey("Num_Lock");
    TRY_VERIFY(!state().num);
}

int main(int argc, char* argv[]) {
    if (!StartServer()) {
        std::puts("SKIP: no X server (Xvfb) to test with");
        return 0;
    }
    qputenv("DISPLAY", g_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        // The inner scope closes the application's X connection before the server is terminated.
        QApplication application(argc, argv);
        LockKeysX11Test test;
        result = QTest::qExec(&test, argc, argv);
    }
    g_server->terminate();
    g_server->waitForFinished(5000);
    return result;
}

#include "lock_keys_x11_test.moc"
