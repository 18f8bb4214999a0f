// Saving never costs the user the file: a disk that fails part way (an injected failure,
// or a real file system that is too small) leaves the old file as it was and the document
// modified, and a save keeps the file's owner, group and links.
#include "editor/file_save.h"
#include "editor_fixture.h"
#include "platform/standard_ids.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct stat StatOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Files a save leaves behind anywhere it may write: beside the file and in the cache.
QStringList Leftovers(const QString& folder) {
    QStringList found;
    for (const QString& dir : {folder, QString::fromStdString(FileSaveCacheFolder())})
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            if (name.contains(QLatin1String(".saving-"))) found << dir + '/' + name;
    return found;
}

// The disk fails once `limit` bytes have gone to the file being saved (or to any file,
// when no file is singled out); fsync can be made to fail too.
struct FailingDisk {
    static inline long long limit = -1; // bytes accepted before ENOSPC; -1: no limit
    static inline long long written = 0;
    static inline bool failSync = false;
    static inline int failErrno = ENOSPC;
    static ssize_t Write(int fd, const void* data, size_t size, off_t offset) {
        if (limit >= 0) {
            const long long room = limit - written;
            if (room <= 0) {
                // Once full, only blocks the file already had take bytes again: putting
                // the old text back works, as it does on a real disk.
                limit = -1;
                errno = failErrno;
                return -1;
            }
            size = size_t(std::min<long long>(room, (long long)size));
        }
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n > 0) written += n;
        return n;
    }
    static int Sync(int fd) {
        if (failSync) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    }
    FailingDisk(long long bytes, bool sync, int error = ENOSPC) {
        limit = bytes, written = 0, failSync = sync, failErrno = error;
        TheFileSaveIo() = {&Write, &Sync};
    }
    ~FailingDisk() {
        TheFileSaveIo() = {
            [](int fd, const void* d, size_t n, off_t o) { return ::pwrite(fd, d, n, o); },
            [](int fd) { return ::fsync(fd); }};
    }
};

// Runs the test's code as another user (root can); restores root afterwards.
struct AsUser {
    bool ok = false;
    AsUser(uid_t uid, gid_t gid) {
        ok = ::geteuid() == 0 && ::setegid(gid) == 0 && ::seteuid(uid) == 0;
    }
    ~AsUser() {
        // The rest of the program must not run as that user.
        if (ok && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
    }
};

struct SeenQuestion {
    bool shown = false;
    QString text;
    QStringList buttons;
};

// Answers the next message box, when it shows (within five seconds), with a real click
// on the button labelled `answer`.
void AnswerQuestion(const QString& answer, SeenQuestion* seen) {
    auto* poll = new QTimer;
    auto* waited = new QDeadlineTimer(5000);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, answer, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && !waited->hasExpired()) return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        QVERIFY(box);
        seen->shown = true;
        seen->text = box->text();
        QPushButton* chosen = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            seen->buttons << b->text();
            if (b->text() == answer) chosen = qobject_cast<QPushButton*>(b);
        }
        seen->buttons.sort();
        QVERIFY2(chosen, qPrintable(seen->buttons.join(',')));
        QTest::mouseClick(chosen, Qt::LeftButton);
    });
    poll->start(2);
}

QByteArray TextOfSize(int size) {
    QByteArray line("mov ax, bx ; 注释\r\n");
    QByteArray text;
    while (text.size() < size) text += line;
    return text.left(size - size % line.size());
}

} // namespace

class SaveTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void failingDiskKeepsOldFile_data();
    void failingDiskKeepsOldFile();
    void tooSmallFileSystemKeepsOldFile();
    void identityIsKept_data();
    void identityIsKept();
    void inPlaceWriteHasFullCopyFirst();
    void openNamesWhatAnUnfinishedSaveLeft();
    void danglingLinkGetsItsFileAndStays();
    void changeOnDiskIsAskedAboutBeforeSave_data();
    void changeOnDiskIsAskedAboutBeforeSave();
    void changeOnDiskIsNoticedWhenTheWindowIsActiveAgain_data();
    void changeOnDiskIsNoticedWhenTheWindowIsActiveAgain();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    // Opens `path`, replaces its text with `text` and saves with Ctrl+S's command.
    bool OpenEditSave(EditorFixture& f, const QString& path, const QByteArray& text);
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_messages;
};

void SaveTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    ::chmod(QFile::encodeName(m_dir->path()).constData(), 0777);
    m_messages.clear();
    TheDocumentPrompts().messageBox = [this](const QString& text, PromptButtons) {
        m_messages << text;
        return PromptAnswer::Ok;
    };
}

void SaveTest::cleanup() {
    TheDocumentPrompts() = {};
}

bool SaveTest::OpenEditSave(EditorFixture& f, const QString& path, const QByteArray& text) {
    if (!f.doc.OnOpenDocument(path)) return false;
    f.SetText(QByteArray(text).replace("\r\n", "\r"));
    f.doc.SetModifiedFlag(true);
    f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr); // handled, whether or not the save worked
    return !f.doc.IsModified();
}

void SaveTest::failingDiskKeepsOldFile_data() {
    QTest::addColumn<int>("failAt");
    QTest::addColumn<bool>("failSync");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("hardLink"); // a second link: the file is written in place
    for (bool link : {false, true}) {
        const char* how = link ? "in place" : "replacing";
        for (int kb : {1, 15, 17, 40})
            QTest::addRow("%s, no space after %d KB", how, kb)
                << kb * 1024 << false << ENOSPC << link;
        QTest::addRow("%s, quota", how) << 2048 << false << EDQUOT << link;
        QTest::addRow("%s, I/O error", how) << 0 << false << EIO << link;
        QTest::addRow("%s, sync fails", how) << -1 << true << EIO << link;
    }
}

void SaveTest::failingDiskKeepsOldFile() {
    QFETCH(int, failAt);
    QFETCH(bool, failSync);
    QFETCH(int, error);
    QFETCH(bool, hardLink);
    EditorFixture f;
    const QByteArray old = TextOfSize(12 * 1024);
    WriteAll(Path("a.asm"), old);
    if (hardLink)
        QVERIFY(::link(QFile::encodeName(Path("a.asm")), QFile::encodeName(Path("b.asm"))) == 0);
    const ino_t inode = StatOf(Path("a.asm")).st_ino;
    const QByteArray text = TextOfSize(48 * 1024);
    bool saved = false;
    {
        // In place, the copy beside the file takes the first bytes: count only what is
        // needed to reach the file itself by giving the copy its own room.
        FailingDisk disk(failAt < 0 ? -1 : failAt + (hardLink ? text.size() : 0), failSync, error);
        saved = OpenEditSave(f, Path("a.asm"), text);
    }
    QVERIFY(!saved);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(Path("a.asm")), qPrintable(m_messages[0]));
    QVERIFY(f.doc.IsModified());
    QCOMPARE(ReadAll(Path("a.asm")), old);
    if (hardLink) QCOMPARE(ReadAll(Path("b.asm")), old);
    QCOMPARE(StatOf(Path("a.asm")).st_ino, inode);
    QCOMPARE(Leftovers(m_dir->path()), QStringList());
    // With the disk mended the same document saves.
    QVERIFY(f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr));
    QCOMPARE(ReadAll(Path("a.asm")), text);
    QVERIFY(!f.doc.IsModified());
}

void SaveTest::tooSmallFileSystemKeepsOldFile() {
    if (::geteuid() != 0) QSKIP("mounting a small file system needs root");
    const QString tiny = Path("tiny");
    QVERIFY(QDir().mkdir(tiny));
    if (::mount("tmpfs", QFile::encodeName(tiny).constData(), "tmpfs", 0, "size=16k") != 0)
        QSKIP("tmpfs cannot be mounted here");
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(tiny)};
    const QString file = tiny + "/small.asm";
    const QByteArray old = TextOfSize(6 * 1024);
    WriteAll(file, old);
    {
        EditorFixture f;
        QVERIFY(!OpenEditSave(f, file, TextOfSize(40 * 1024)));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(QStringLiteral("磁盘空间不足")), qPrintable(m_messages[0]));
        QVERIFY(f.doc.IsModified());
        QCOMPARE(ReadAll(file), old);
        // A hard link makes the save write in place; that fails just as cleanly.
        QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(tiny + "/other.asm")) == 0);
        QVERIFY(f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr));
        QVERIFY(f.doc.IsModified());
        QCOMPARE(m_messages.size(), 2);
        QCOMPARE(ReadAll(file), old);
        QCOMPARE(Leftovers(tiny), QStringList());
    }
}

void SaveTest::identityIsKept_data() {
    QTest::addColumn<int>("saver"); // 0: root, else the uid that saves
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("another user's group-writable file")
        << 4242 << 4343 << 4242 << 0664 << 0777 << false;
    QTest::newRow("root saves a user's file") << 0 << 4343 << 4444 << 0644 << 0755 << false;
    QTest::newRow("own file, another group") << 4242 << 4242 << 4545 << 0666 << 0777 << false;
    QTest::newRow("hard link") << 0 << 0 << 0 << 0644 << 0755 << true;
    QTest::newRow("folder the saver cannot write") << 4242 << 4242 << 4242 << 0644 << 0555 << false;
}

void SaveTest::identityIsKept() {
    QFETCH(int, saver);
    QFETCH(int, owner);
    QFETCH(int, group);
    QFETCH(int, mode);
    QFETCH(int, folderMode);
    QFETCH(bool, hardLink);
    if (::geteuid() != 0) QSKIP("files of other users need root to set up");
    const QString folder = Path("shared");
    QVERIFY(QDir().mkdir(folder));
    const QString file = folder + "/prog.asm";
    WriteAll(file, "old\r\n");
    QCOMPARE(::chown(QFile::encodeName(file), uid_t(owner), gid_t(group)), 0);
    QCOMPARE(::chmod(QFile::encodeName(file), mode_t(mode)), 0);
    if (hardLink) QCOMPARE(::link(QFile::encodeName(file), QFile::encodeName(Path("twin.asm"))), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder), mode_t(folderMode)), 0);
    // The saver's own cache, for a copy that cannot go beside the file.
    const QString cache = Path("cache");
    QVERIFY(QDir().mkdir(cache));
    QCOMPARE(::chown(QFile::encodeName(cache), uid_t(saver), gid_t(saver)), 0);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const ino_t inode = StatOf(file).st_ino;
    bool saved = false;
    {
        EditorFixture f;
        AsUser as{uid_t(saver), gid_t(saver)};
        if (saver != 0) QVERIFY(as.ok);
        saved = OpenEditSave(f, file, "new text\r\n");
    }
    qunsetenv("XDG_CACHE_HOME");
    QVERIFY2(saved, qPrintable(m_messages.join('\n')));
    QCOMPARE(ReadAll(file), QByteArray("new text\r\n"));
    const struct stat after = StatOf(file);
    QCOMPARE(int(after.st_uid), owner);
    QCOMPARE(int(after.st_gid), group);
    QCOMPARE(int(after.st_mode & 07777), mode);
    if (hardLink) {
        QCOMPARE(ReadAll(Path("twin.asm")), QByteArray("new text\r\n"));
        QCOMPARE(after.st_ino, inode);
    }
    ::chmod(QFile::encodeName(folder), 0755);
    QCOMPARE(Leftovers(folder), QStringList());
    QCOMPARE(QDir(cache + "/quill/saving").entryList(QDir::Files | QDir::Hidden), QStringList());
}

// While the file itself is written in place, a synced copy of the whole new text exists.
void SaveTest::inPlaceWriteHasFullCopyFirst() {
    static QByteArray expected;
    static QString folder;
    static bool sawCopy, wroteFile;
    static ino_t target;
    expected = TextOfSize(20 * 1024);
    folder = m_dir->path();
    sawCopy = wroteFile = false;
    WriteAll(Path("a.asm"), "old\r\n");
    QCOMPARE(::link(QFile::encodeName(Path("a.asm")), QFile::encodeName(Path("b.asm"))), 0);
    target = StatOf(Path("a.asm")).st_ino;
    TheFileSaveIo().write = [](int fd, const void* data, size_t size, off_t offset) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_ino == target && !wroteFile) {
            wroteFile = true;
            const QStringList copies = Leftovers(folder);
            sawCopy = copies.size() == 1 && ReadAll(copies[0]) == expected;
        }
        return ::pwrite(fd, data, size, offset);
    };
    EditorFixture f;
    const bool saved = OpenEditSave(f, Path("a.asm"), expected);
    TheFileSaveIo().write = [](int fd, const void* d, size_t n, off_t o) {
        return ::pwrite(fd, d, n, o);
    };
    QVERIFY(saved);
    QVERIFY(wroteFile);
    QVERIFY(sawCopy);
    QCOMPARE(ReadAll(Path("b.asm")), expected);
    QCOMPARE(Leftovers(m_dir->path()), QStringList());
}

// A save cut short (the process killed between the copy and the end of the write) leaves
// its copy; the next open of the file names it and leaves it where it is.
void SaveTest::openNamesWhatAnUnfinishedSaveLeft() {
    WriteAll(Path("a.asm"), "half written\r\n");
    WriteAll(Path("b.asm"), "other\r\n");
    const QString copy = Path(".a.asm.saving-AbC123");
    WriteAll(copy, "the whole new text\r\n");
    EditorFixture f;
    QVERIFY(f.doc.OnOpenDocument(Path("b.asm")));
    QVERIFY(m_messages.isEmpty()); // another file's copy is not this file's business
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(copy), qPrintable(m_messages[0]));
    QCOMPARE(ReadAll(copy), QByteArray("the whole new text\r\n"));
    QCOMPARE(f.Text(), QByteArray("half written\r"));
}

// A link made before its file: the save creates the file it names and keeps the link.
void SaveTest::danglingLinkGetsItsFileAndStays() {
    QVERIFY(QDir().mkdir(Path("real")));
    const QString link = Path("a.asm");
    QVERIFY(::symlink("real/target.asm", QFile::encodeName(link).constData()) == 0);
    EditorFixture f;
    f.SetText("nop\r");
    f.doc.SetModifiedFlag(true);
    QVERIFY(f.doc.DoSave(link));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(Path("real/target.asm")), QByteArray("nop\r\n"));
    QVERIFY(!f.doc.IsModified());
    QVERIFY(m_messages.isEmpty());
}

void SaveTest::changeOnDiskIsAskedAboutBeforeSave_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("onDisk"); // the file after the save
    QTest::addColumn<QByteArray>("inEditor");
    QTest::addColumn<bool>("modified");
    QTest::newRow("覆盖") << QStringLiteral("覆盖") << QByteArray("mine\r\n")
                          << QByteArray("mine\r") << false;
    QTest::newRow("重新载入") << QStringLiteral("重新载入") << QByteArray("theirs, longer\r\n")
                              << QByteArray("theirs, longer\r") << false;
    QTest::newRow("取消") << QStringLiteral("取消") << QByteArray("theirs, longer\r\n")
                          << QByteArray("mine\r") << true;
}

// Another program wrote the file after it was opened: the save asks first, with a real
// message box and real clicks.
void SaveTest::changeOnDiskIsAskedAboutBeforeSave() {
    QFETCH(QString, answer);
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, inEditor);
    QFETCH(bool, modified);
    const QString file = Path("a.asm");
    WriteAll(file, "old\r\n");
    EditorFixture f;
    QVERIFY(f.doc.OnOpenDocument(file));
    f.SetText("mine\r");
    f.doc.SetModifiedFlag(true);
    WriteAll(file, "theirs, longer\r\n");
    SeenQuestion seen;
    AnswerQuestion(answer, &seen);
    f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr);
    QVERIFY(seen.shown);
    QVERIFY2(seen.text.startsWith(QStringLiteral("文件已被其他程序修改。")), qPrintable(seen.text));
    QStringList buttons{QStringLiteral("覆盖"), QStringLiteral("重新载入"), QStringLiteral("取消")};
    buttons.sort();
    QCOMPARE(seen.buttons, buttons);
    QCOMPARE(ReadAll(file), onDisk);
    QCOMPARE(f.Text(), inEditor);
    QCOMPARE(f.doc.IsModified(), modified);
    QCOMPARE(Leftovers(m_dir->path()), QStringList());
    if (answer == QStringLiteral("取消")) return;
    // What the editor has now matches the disk: the next save asks nothing.
    f.SetText("again\r");
    f.doc.SetModifiedFlag(true);
    f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr);
    QCOMPARE(ReadAll(file), QByteArray("again\r\n"));
}

void SaveTest::changeOnDiskIsNoticedWhenTheWindowIsActiveAgain_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("inEditor");
    QTest::newRow("重新载入") << QStringLiteral("重新载入") << QByteArray("theirs, longer\r");
    QTest::newRow("忽略") << QStringLiteral("忽略") << QByteArray("mine\r");
}

// Back in the editor after another program wrote the file: it asks then, once.
void SaveTest::changeOnDiskIsNoticedWhenTheWindowIsActiveAgain() {
    QFETCH(QString, answer);
    QFETCH(QByteArray, inEditor);
    const QString file = Path("a.asm");
    WriteAll(file, "old\r\n");
    EditorFixture f;
    QVERIFY(f.doc.OnOpenDocument(file));
    f.SetText("mine\r");
    f.doc.SetModifiedFlag(true);
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    WriteAll(file, "theirs, longer\r\n");
    SeenQuestion seen;
    AnswerQuestion(answer, &seen);
    f.window.activateWindow();
    TRY_VERIFY_WITH_TIMEOUT(seen.shown, 5000);
    QVERIFY2(seen.text.startsWith(QStringLiteral("文件已被其他程序修改。")), qPrintable(seen.text));
    QVERIFY2(seen.text.contains(QStringLiteral("未保存的修改会丢失")), qPrintable(seen.text));
    QStringList buttons{QStringLiteral("重新载入"), QStringLiteral("忽略")};
    buttons.sort();
    QCOMPARE(seen.buttons, buttons);
    TRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 5000);
    QCOMPARE(f.Text(), inEditor);
    QCOMPARE(ReadAll(file), QByteArray("theirs, longer\r\n")); // nothing written
    // The same change is not asked about again.
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    bool askedAgain = false;
    QTimer watch; // a box that should not come is closed, and said
    QObject::connect(&watch, &QTimer::timeout, [&askedAgain] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            askedAgain = true;
            box->reject();
        }
    });
    watch.start(5);
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    RunEventLoopUntilIdle();
    QVERIFY(!askedAgain);
}

QTEST_MAIN(SaveTest)
#include "save_test.moc"
