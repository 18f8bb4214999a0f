// Where the IDE's desktop entries come from: an installed copy relies on its package's and
// writes nothing into the home; a build-tree copy writes its own, follows a moved tree, and
// entries whose program is gone are removed. Every case runs in a private data folder and
// install prefix under the test's scratch folder, with stand-in cache tools on PATH.
#include "app/desktop_files.h"
#include "app/shell_registration.h"
#include "support/qt_files.h"
#include "support/qt_wait.h"
#include "support/scratch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {
// Every file under `folder`, relative to it, sorted.
QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

void MakeProgram(const QString& path) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    WriteAll(path, "#!/bin/sh\n");
}

const QStringList kUserEntries{"applications/Quill.Document.desktop",
                               "icons/hicolor/32x32/apps/quill.png",
                               "mime/packages/quill-document.xml"};
} // namespace

class ShellRegistrationTest : public QObject {
    Q_OBJECT
    QString m_root, m_data, m_prefix, m_marks;
    QByteArray m_oldPath, m_oldData, m_oldDirs;

    QString Installed() const { return m_prefix + "/lib/quill/quill"; }
    QString DesktopEntry() const { return m_data + "/applications/Quill.Document.desktop"; }
    QStringList Marks() const {
        QStringList lines = QString::fromUtf8(ReadAll(m_marks)).split('\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    }

private slots:
    void init() {
        // A folder of its own for each case: a cache tool of the case before may still be
        // finishing in the one it had.
        static int count = 0;
        m_root = QString::fromStdString(
            quill::test::freshDir("shell-registration-" + std::to_string(++count)).string());
        m_data = m_root + "/data";
        m_prefix = m_root + "/prefix";
        m_marks = m_root + "/marks";
        // An install as the package lays it out: the program, and its desktop entry where
        // the desktop looks.
        MakeProgram(Installed());
        QVERIFY(QDir().mkpath(m_prefix + "/share/applications"));
        WriteAll(m_prefix + "/share/applications/" + kDesktopEntryId + ".desktop",
                 kSystemDesktopEntry);
        // The cache tools only note what they were asked to refresh.
        const QString tools = m_root + "/tools";
        QVERIFY(QDir().mkpath(tools));
        for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
            const QString script = tools + "/" + tool;
            WriteAll(script,
                     QString("#!/bin/sh\necho %1 \"$@\" >> '%2'\n").arg(tool, m_marks).toUtf8());
            QFile(script).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        m_oldPath = qgetenv("PATH");
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("PATH", tools.toUtf8() + ":" + m_oldPath);
        qputenv("XDG_DATA_HOME", m_data.toUtf8());
        qputenv("XDG_DATA_DIRS", (m_root + "/other/share:" + m_prefix + "/share/").toUtf8());
    }

    void cleanup() {
        qputenv("PATH", m_oldPath);
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("XDG_DATA_DIRS", m_oldDirs);
    }

    void installedCopyIsToldByItsPlaceAndItsDesktopEntry_data() {
        QTest::addColumn<QString>("program");  // under the prefix
        QTest::addColumn<QString>("dataDirs"); // "P" stands for the prefix
        QTest::addColumn<bool>("installed");
        QTest::newRow("package layout") << "lib/quill/quill"
                                        << "/nowhere:P/share" << true;
        QTest::newRow("data dirs unset: the default ones") << "lib/quill/quill"
                                                           << "" << false;
        QTest::newRow("share not where the desktop looks") << "lib/quill/quill"
                                                           << "/usr/share" << false;
        QTest::newRow("a build tree's bin") << "bin/quill"
                                            << "P/share" << false;
        QTest::newRow("another private folder") << "lib/other/quill"
                                                << "P/share" << false;
    }
    void installedCopyIsToldByItsPlaceAndItsDesktopEntry() {
        QFETCH(QString, program);
        QFETCH(QString, dataDirs);
        QFETCH(bool, installed);
        qputenv("XDG_DATA_DIRS", QString(dataDirs).replace("P", m_prefix).toUtf8());
        MakeProgram(m_prefix + "/" + program);
        QCOMPARE(InstalledWithSystemEntries(m_prefix + "/" + program), installed);
    }

    void installedCopyWithoutItsDesktopEntryIsNotInstalled() {
        QVERIFY(InstalledWithSystemEntries(Installed()));
        QVERIFY(QFile::remove(m_prefix + "/share/applications/" + kDesktopEntryId + ".desktop"));
        QVERIFY(!InstalledWithSystemEntries(Installed()));
    }

    void installedCopyWritesNothingIntoTheHome() {
        QCOMPARE(RegisterShellFileTypes(Installed()), ShellEntries::Unchanged);
        QCOMPARE(FilesUnder(m_data), QStringList());
        QVERIFY(!QFileInfo::exists(m_data));
    }

    void buildTreeCopyWritesThePackagesEntryPointingAtItself() {
        const QString program = m_root + "/out/bin/quill";
        MakeProgram(program);
        QCOMPARE(RegisterShellFileTypes(program), ShellEntries::Written);
        QCOMPARE(FilesUnder(m_data), kUserEntries);
        QByteArray expected(kSystemDesktopEntry);
        expected.replace("\nExec=quill %f\n", "\nExec=\"" + program.toUtf8() + "\" %f\n");
        QCOMPARE(ReadAll(DesktopEntry()), expected);
        QCOMPARE(ReadAll(m_data + "/mime/packages/quill-document.xml"), QByteArray(kMimeTypeXml));
        TRY_COMPARE(Marks(), (QStringList{"update-desktop-database " + m_data + "/applications",
                                          "update-mime-database " + m_data + "/mime"}));
    }

    void movedBuildTreeRefreshesTheEntries() {
        const QString before = m_root + "/old/out/bin/quill", after = m_root + "/new/out/bin/quill";
        MakeProgram(before);
        MakeProgram(after);
        QCOMPARE(RegisterShellFileTypes(before), ShellEntries::Written);
        QVERIFY(QDir(m_root + "/old").removeRecursively());
        QCOMPARE(RegisterShellFileTypes(after), ShellEntries::Written);
        QCOMPARE(DesktopExecProgram(QString::fromUtf8(ReadAll(DesktopEntry()))
                                        .section("\nExec=", 1)
                                        .section('\n', 0, 0)),
                 after);
        QCOMPARE(FilesUnder(m_data), kUserEntries);
        // Both the first time; only the desktop entry changed the second.
        TRY_COMPARE(Marks().size(), 3);
    }

    // A build tree's entries stay while its program does (a developer's), and go with it.
    void installedCopyRemovesTheEntriesOfAGoneProgram_data() {
        QTest::addColumn<bool>("programGone");
        QTest::newRow("build tree still there") << false;
        QTest::newRow("build tree removed") << true;
    }
    void installedCopyRemovesTheEntriesOfAGoneProgram() {
        QFETCH(bool, programGone);
        const QString tree = m_root + "/checkout/out/bin/quill";
        MakeProgram(tree);
        QCOMPARE(RegisterShellFileTypes(tree), ShellEntries::Written);
        TRY_COMPARE(Marks().size(), 2);
        QVERIFY(QFile::remove(m_marks));
        if (programGone) QVERIFY(QFile::remove(tree));

        const ShellEntries result = RegisterShellFileTypes(Installed());
        QCOMPARE(result, programGone ? ShellEntries::Removed : ShellEntries::Unchanged);
        QCOMPARE(FilesUnder(m_data), programGone ? QStringList() : kUserEntries);
        if (programGone)
            TRY_COMPARE(Marks(), (QStringList{"update-desktop-database " + m_data + "/applications",
                                              "update-mime-database " + m_data + "/mime"}));
        // Once they are gone, a later start has nothing to do.
        QCOMPARE(RegisterShellFileTypes(Installed()), ShellEntries::Unchanged);
    }

    // An entry we cannot read the program of is not ours to keep.
    void installedCopyRemovesAnEntryWithoutAProgram() {
        QVERIFY(QDir().mkpath(m_data + "/applications"));
        WriteAll(DesktopEntry(), "[Desktop Entry]\nExec=quill %f\n");
        QCOMPARE(RegisterShellFileTypes(Installed()), ShellEntries::Removed);
        QVERIFY(!QFileInfo::exists(DesktopEntry()));
        TRY_COMPARE(Marks(), QStringList{"update-desktop-database " + m_data + "/applications"});
    }
};

QTEST_MAIN(ShellRegistrationTest)
#include "shell_registration_test.moc"
