// The settings store, the docking-layout records, the placement rules and the desktop
// entry quoting: the parts of the shell that need no window.
#include "app/frame_placement.h"
#include "app/quill_app.h"
#include "app/shell_registration.h"
#include "platform/dock_state.h"
#include "platform/lock_keys.h"
#include "platform/standard_ids.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so a value that a row leaves
    // out is really missing and not left over from the row before.
    void init() { QSettings(QSettings::IniFormat, QSettings::UserScope, "QUILL", "Quill").clear(); }

    // The store returns unsigned numbers, so a default of -1 and a stored -1 both come back as
    // 0xFFFFFFFF and cannot be told apart. Other negative numbers survive a cast back to int, as
    // -40 does here.
    void integersAreUnsignedAndMinusOneReadsAsAllOnes() {
        CQuillApp app;
        QCOMPARE(app.GetProfileInt("Frame", "Status", -1), 0xFFFFFFFFu); // missing
        QCOMPARE(app.GetProfileInt("Frame", "Status", 7), 7u);
        QVERIFY(app.WriteProfileInt("Frame", "Top", -1));
        QCOMPARE(app.GetProfileInt("Frame", "Top", 5), 0xFFFFFFFFu);
        QVERIFY(app.WriteProfileInt("Frame", "Left", -40));
        QCOMPARE(static_cast<int>(app.GetProfileInt("Frame", "Left", 0)), -40);
    }

    void valuesLiveInTheUsersIniFileAndSurviveARestart() {
        {
            // The writing object is destroyed before another one reads, so the values must come
            // from the file and not from memory.
            CQuillApp app;
            app.WriteProfileString("Font", "Font Name", "宋体");
            app.WriteProfileInt("Settings", "AutoWrap", 0);
        }
        const QString ini = qEnvironmentVariable("XDG_CONFIG_HOME") + "/QUILL/Quill.ini";
        QVERIFY2(QFile::exists(ini), qPrintable(ini));
        QVERIFY(ini.startsWith(qEnvironmentVariable("QUILL_TEST_SCRATCH")));
        CQuillApp app;
        QCOMPARE(app.GetProfileString("Font", "Font Name", "x"), QString("宋体"));
        QCOMPARE(app.GetProfileInt("Settings", "AutoWrap", 1), 0u);
        QCOMPARE(app.GetProfileString("Font", "Missing", "default"), QString("default"));
    }

    void recentFileListKeepsTheFiveMostRecentFirst() {
        CQuillApp app;
        // After the loop the list is f7, f6, f5, f4, f3, since f1 and f2 have dropped off the end.
        // Adding f4 again moves it to the front without making a second entry, so f3 keeps its
        // place.
        for (int i = 1; i <= 7; ++i) app.AddToRecentFileList(QString("/src/f%1.asm").arg(i));
        app.AddToRecentFileList("/src/f4.asm"); // again: moves to the front
        const QStringList expected{"/src/f4.asm", "/src/f7.asm", "/src/f6.asm", "/src/f5.asm",
                                   "/src/f3.asm"};
        QCOMPARE(app.GetRecentFileList(), expected);
    }

    void placementRules_data() {
        QTest::addColumn<QList<int>>("values"); // Status, Top, Left, Bottom, Right; -2 = missing
        QTest::addColumn<bool>("applies");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("showCmd");
        const QRect work(0, 24, 1024, 720); // a panel along the top
        Q_UNUSED(work);
        // Positions are stored relative to the work area, whose top is 24: Top 10 becomes y = 34.
        // The size is the difference of the edges, 620 - 20 = 600 by 410 - 10 = 400.
        QTest::newRow("normal") << QList<int>{1, 10, 20, 410, 620} << true
                                << QRect(20, 34, 600, 400) << 1;
        QTest::newRow("maximised")
            << QList<int>{3, 10, 20, 410, 620} << true << QRect(20, 34, 600, 400) << 3;
        // The limit applies after the work area's offset is added: 900 + 24 = 924 is cut to 736,
        // and 1500 to 992. The size stays 600 by 400, so a 32-pixel corner remains on the screen.
        QTest::newRow("clamped to 1024 - 32 and 768 - 32")
            << QList<int>{1, 900, 1500, 1300, 2100} << true << QRect(992, 736, 600, 400) << 1;
        // There is no lower limit: -300 + 24 = -276, and -50 stays as it is.
        QTest::newRow("negative kept")
            << QList<int>{1, -300, -50, 100, 550} << true << QRect(-50, -276, 600, 400) << 1;
        const char* const names[] = {"Status", "Top", "Left", "Bottom", "Right"};
        // One bad value out of the five is enough to discard the whole placement, whether it is
        // stored as -1 or not stored at all.
        for (int i = 0; i < 5; ++i) {
            QList<int> minusOne{1, 10, 20, 410, 620}, missing = minusOne;
            minusOne[i] = -1;
            missing[i] = -2;
            QTest::newRow(qPrintable(QString("%1 = -1").arg(names[i])))
                << minusOne << false << QRect() << 0;
            QTest::newRow(qPrintable(QString("%1 missing").arg(names[i])))
                << missing << false << QRect() << 0;
        }
        // Top and Bottom are both 10, so the height is zero and the placement is refused.
        QTest::newRow("no area") << QList<int>{1, 10, 20, 10, 620} << false << QRect() << 0;
    }

    void placementRules() {
        QFETCH(QList<int>, values);
        QFETCH(bool, applies);
        QFETCH(QRect, rect);
        QFETCH(int, showCmd);
        CQuillApp app;
        const char* const names[] = {"Status", "Top", "Left", "Bottom", "Right"};
        // -2 marks a value to leave unwritten; it never reaches the store.
        for (int i = 0; i < 5; ++i)
            if (values[i] != -2) app.WriteProfileInt("Frame", names[i], values[i]);
        const auto placement =
            LoadFramePlacement(app, QRect(0, 24, 1024, 720), QSize(1024, 768), QSize(32, 32));
        QCOMPARE(placement.has_value(), applies);
        if (!applies) return;
        QCOMPARE(placement->rect, rect);
        QCOMPARE(placement->showCmd, showCmd);
    }

    // Saving takes the work area's top off again: y = 64 is stored as 40. Right and Bottom are
    // left + width = 620 and top + height = 340, one more than QRect::right() and bottom() would
    // give. Loading with the same work area must return the same rectangle.
    void placementIsSavedRelativeToTheWorkArea() {
        CQuillApp app;
        SaveFramePlacement(app, 3, QRect(120, 64, 500, 300), QRect(0, 24, 1024, 720));
        QCOMPARE(app.GetProfileInt("Frame", "Status", 0), 3u);
        QCOMPARE(app.GetProfileInt("Frame", "Left", 0), 120u);
        QCOMPARE(app.GetProfileInt("Frame", "Top", 0), 40u);
        QCOMPARE(app.GetProfileInt("Frame", "Right", 0), 620u);
        QCOMPARE(app.GetProfileInt("Frame", "Bottom", 0), 340u);
        const auto back =
            LoadFramePlacement(app, QRect(0, 24, 1024, 720), QSize(1024, 768), QSize(32, 32));
        QVERIFY(back);
        QCOMPARE(back->rect, QRect(120, 64, 500, 300));
    }

    void dockStateCheck_data() {
        QTest::addColumn<QList<unsigned>>("siteBars"); // bars listed in the bottom site
        QTest::addColumn<unsigned>("recordId");
        QTest::addColumn<bool>("floating");
        QTest::addColumn<bool>("restorable");
        QTest::newRow("known bars")
            << QList<unsigned>{123, 0, afx_ids::AFX_IDW_TOOLBAR} << 123u << false << true;
        QTest::newRow("unknown bar in a site")
            << QList<unsigned>{123, 200} << 123u << false << false;
        QTest::newRow("place-holder of a known bar")
            << QList<unsigned>{0x1007Bu} << 123u << false << true;
        QTest::newRow("place-holder of an unknown bar")
            << QList<unsigned>{0x100C8u} << 123u << false << false;
        QTest::newRow("unknown docked record") << QList<unsigned>{} << 300u << false << false;
        QTest::newRow("unknown floating record") << QList<unsigned>{} << 300u << true << true;
    }

    void dockStateCheck() {
        QFETCH(QList<unsigned>, siteBars);
        QFETCH(unsigned, recordId);
        QFETCH(bool, floating);
        QFETCH(bool, restorable);
        CDockState saved;
        CControlBarInfo site;
        site.m_nBarID = afx_ids::AFX_IDW_DOCKBAR_BOTTOM;
        site.m_bDockBar = true;
        site.m_arrBarID.assign(siteBars.begin(), siteBars.end());
        CControlBarInfo bar;
        bar.m_nBarID = recordId;
        bar.m_bFloating = floating;
        saved.m_arrBarInfo = {site, bar};
        // Through the store, as a later start reads it.
        CQuillApp app;
        saved.SaveState(app, "LogBarState");
        CDockState loaded;
        loaded.LoadState(app, "LogBarState");
        QCOMPARE(loaded.m_arrBarInfo.size(), size_t(2));
        QCOMPARE(loaded.m_arrBarInfo[0].m_arrBarID, saved.m_arrBarInfo[0].m_arrBarID);
        const auto has = [](unsigned id) {
            return id == 123 || id == afx_ids::AFX_IDW_TOOLBAR ||
                   id == afx_ids::AFX_IDW_DOCKBAR_BOTTOM;
        };
        QCOMPARE(CanRestoreDockState(loaded, has), restorable);
    }

    void emptyLayoutCanBeRestored() {
        CQuillApp app;
        CDockState loaded;
        loaded.LoadState(app, "LogBarState");
        QVERIFY(loaded.m_arrBarInfo.empty());
        // The lookup rejects each id, but with no records there is nothing to ask about, so a
        // first start without a saved layout passes.
        QVERIFY(CanRestoreDockState(loaded, [](unsigned) { return false; }));
    }

    void lockKeysAreReadFromTheKeyboardLeds_data() {
        QTest::addColumn<QStringList>("leds"); // "name=brightness"; no "=": no brightness file
        QTest::addColumn<bool>("caps");
        QTest::addColumn<bool>("num");
        QTest::addColumn<bool>("scroll");
        QTest::newRow("no LEDs") << QStringList{} << false << false << false;
        QTest::newRow("all off") << QStringList{"input3::capslock=0", "input3::numlock=0",
                                                "input3::scrolllock=0"}
                                 << false << false << false;
        // The trailing newline must not keep the value from being read as on.
        QTest::newRow("caps on") << QStringList{"input3::capslock=1\n", "input3::numlock=0"} << true
                                 << false << false;
        // Any nonzero brightness counts as on, not just 1: scroll lock is at 255 here.
        QTest::newRow("num and scroll on")
            << QStringList{"input3::numlock=1", "input3::scrolllock=255"} << false << true << true;
        // A key is on if one keyboard shows it, so input3's 0 must not hide input9's 1.
        QTest::newRow("on at the second keyboard")
            << QStringList{"input3::capslock=0", "input9::capslock=1"} << true << false << false;
        QTest::newRow("other LEDs are not lock keys")
            << QStringList{"phy0-led=1", "input3::kana=1", "input3::compose=1"} << false << false
            << false;
        QTest::newRow("no brightness to read")
            << QStringList{"input3::capslock"} << false << false << false;
    }

    void lockKeysAreReadFromTheKeyboardLeds() {
        QFETCH(QStringList, leds);
        QFETCH(bool, caps);
        QFETCH(bool, num);
        QFETCH(bool, scroll);
        QTemporaryDir folder;
        for (const QString& led : leds) {
            const QString name = led.section('=', 0, 0);
            QVERIFY(QDir(folder.path()).mkpath(name));
            // The LED folder has been made by now, so this row tests a folder without a brightness
            // file, which has to read as off.
            if (!led.contains('=')) continue;
            QFile brightness(folder.filePath(name + "/brightness"));
            QVERIFY(brightness.open(QIODevice::WriteOnly));
            brightness.write(led.section('=', 1).replace("\\n", "\n").toLatin1());
        }
        const LockKeyState state = ReadLockKeys(folder.path());
        QCOMPARE(state.caps, caps);
        QCOMPARE(state.num, num);
        QCOMPARE(state.scroll, scroll);
    }

    // The desktop's cache tools run on the folders that changed, and what they print does
    // not reach the terminal.
    void cacheToolsRunQuietlyOnTheChangedFolders() {
        QTemporaryDir tools, data;
        const QString marks = tools.filePath("marks");
        for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
            QFile script(tools.filePath(tool));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QString("#!/bin/sh\necho %1 \"$@\" >> '%2'\necho noise-%1\necho "
                                 "noise-%1 >&2\n")
                             .arg(tool, marks)
                             .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH"), oldData = qgetenv("XDG_DATA_HOME");
        qputenv("PATH", tools.path().toUtf8() + ":" + oldPath);
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        // This process's own output and error go to a file meanwhile.
        QTemporaryFile captured;
        QVERIFY(captured.open());
        std::fflush(stdout);
        std::fflush(stderr);
        const int savedOut = dup(1), savedErr = dup(2);
        dup2(captured.handle(), 1);
        dup2(captured.handle(), 2);
        const bool changed = RegisterShellFileTypes("/opt/quill/quill") == ShellEntries::Written;
        // No checks until the output is back: a failure's message would go to the file.
        QFile marksFile(marks);
        for (int i = 0; i < 100; ++i) {
            QTest::qWait(50);
            if (marksFile.open(QIODevice::ReadOnly) && marksFile.readAll().count('\n') == 2) break;
            marksFile.close();
        }
        QTest::qWait(100);
        dup2(savedOut, 1);
        dup2(savedErr, 2);
        close(savedOut);
        close(savedErr);
        qputenv("PATH", oldPath);
        qputenv("XDG_DATA_HOME", oldData);
        QVERIFY(changed);
        marksFile.close();
        QVERIFY(marksFile.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(marksFile.readAll()).split('\n', Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines, (QStringList{"update-desktop-database " + data.path() + "/applications",
                                     "update-mime-database " + data.path() + "/mime"}));
        captured.seek(0);
        QVERIFY(!captured.readAll().contains("noise"));
    }

    void desktopEntryQuotesTheProgramPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/quill/quill"
                               << "\"/opt/quill/quill\"";
        QTest::newRow("space") << "/opt/my ide/quill"
                               << "\"/opt/my ide/quill\"";
        // Two layers of escaping apply. Quoting an Exec argument puts a backslash before $, a
        // backquote and a double quote, and the desktop file's string rules then double that
        // backslash, so $HOME ends up as \\$HOME in the file.
        QTest::newRow("shell characters") << "/x/$HOME`id`\"q\""
                                          << "\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"q\\\\\"\"";
        // A single percent sign begins a field code such as %f, so a literal one is doubled.
        QTest::newRow("percent") << "/x/100%/quill"
                                 << "\"/x/100%%/quill\"";
    }

    void desktopEntryQuotesTheProgramPath() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(DesktopExecQuote(path), exec);
        // Read back, as a later start does to see whether the entry's program is still there.
        QCOMPARE(DesktopExecProgram(exec + " %f"), path);
    }

    void shellRegistrationWritesTheTypeUnderTheDataFolder() {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        QVERIFY(data.startsWith(qEnvironmentVariable("QUILL_TEST_SCRATCH")));
        RegisterShellFileTypes("/opt/quill/quill");
        QFile desktop(data + "/applications/Quill.Document.desktop");
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(desktop.readAll());
        QVERIFY(entry.contains("Exec=\"/opt/quill/quill\" %f\n"));
        QVERIFY(entry.contains("MimeType=text/x-asm;"));
        QVERIFY(entry.contains("Categories=Development;IDE;Education;Qt;\n"));
        QFile mime(data + "/mime/packages/quill-document.xml");
        QVERIFY(mime.open(QIODevice::ReadOnly));
        const QByteArray xml = mime.readAll();
        QVERIFY(xml.contains("<glob pattern=\"*.asm\"/>"));
        QVERIFY(xml.contains("<comment>Quill Document</comment>"));
        // A second start finds everything in place and rewrites nothing.
        QCOMPARE(RegisterShellFileTypes("/opt/quill/quill"), ShellEntries::Unchanged);
        QCOMPARE(RegisterShellFileTypes("/opt/quill/qu\nill"), ShellEntries::Unchanged);
    }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
