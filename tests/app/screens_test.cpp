// The frame's placement on a desktop of two screens: the primary at the origin and a
// second one to its left, at negative coordinates.
#include "shell_fixture.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

class ScreensTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ShellFixture::ClearSettings(); }

    void theDesktopHasTwoScreens() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
    }

    // Saved and read against the same work area, a window on the left screen comes back
    // where it was.
    void aWindowOnTheLeftScreenComesBackThere() {
        const QRect normal(-1180, 100, 500, 300);
        {
            ShellFixture shell;
            CMainFrame* frame = shell.Start({shell.WriteSource("left.asm", "nop\r\n")});
            QVERIFY(frame);
            frame->setGeometry(normal);
            TRY_COMPARE(frame->screen()->geometry().x(), -1280);
        }
        CQuillApp store;
        QCOMPARE(static_cast<int>(store.GetProfileInt("Frame", "Left", 0)), -1180);
        QCOMPARE(static_cast<int>(store.GetProfileInt("Frame", "Top", 0)), 100);
        ShellFixture shell;
        CMainFrame* frame = shell.Start({shell.WriteSource("again.asm", "nop\r\n")});
        QVERIFY(frame);
        QCOMPARE(frame->NormalRect(), normal);
    }
};

int main(int argc, char* argv[]) {
    // Two screens for the offscreen platform, from a configuration file.
    QTemporaryDir folder;
    const QString config = folder.filePath("screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(R"({"screens": [
        {"name": "main", "x": 0, "y": 0, "width": 1024, "height": 768,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "second", "x": -1280, "y": 0, "width": 1280, "height": 1024,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication application(argc, argv);
    ScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "screens_test.moc"
