// The application base's settings store, its recent-file list and the docking layout
// records kept in it, on the platform's own CWinApp. The store is the private home's
// (scripts/test-env), never the user's.

#include "platform/dock_state.h"
#include "platform/standard_ids.h"
#include "platform/win_app.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <memory>

using namespace afx_ids;

namespace {

// Opens the recent-file list's load and save to the test.
class CTestApp : public CWinApp {
public:
    using CWinApp::LoadRecentFileList;
    using CWinApp::SaveRecentFileList;
};

// The store's file, read as another program would.
QString StoreFile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("QUILL"),
                     QStringLiteral("Quill"))
        .fileName();
}

CControlBarInfo Bar(unsigned id, std::vector<unsigned> docked = {}) {
    CControlBarInfo info;
    info.m_nBarID = id;
    info.m_arrBarID = std::move(docked);
    return info;
}

} // namespace

class ProfileStoreTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void theStoreLiesInThePrivateHome();
    void integersReadAsTheClassLibraryReadsThem_data();
    void integersReadAsTheClassLibraryReadsThem();
    void stringsAndSections();
    void whatIsWrittenIsThereForTheNextStart();
    void theRecentFileList();
    void theRecentFileListThroughTheStore();
    void aDockLayoutComesBackAsItWasSaved();
    void aShorterLayoutLeavesNoStaleEntries();
    void findSkipsTheDockingSites();
    void aLayoutIsRestorableOnlyWithAllItsBars_data();
    void aLayoutIsRestorableOnlyWithAllItsBars();
};

void ProfileStoreTest::init() {
    QFile::remove(StoreFile());
}

void ProfileStoreTest::theStoreLiesInThePrivateHome() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!config.isEmpty(), "run through scripts/test-env");
    QCOMPARE(StoreFile(), config + QStringLiteral("/QUILL/Quill.ini"));
}

void ProfileStoreTest::integersReadAsTheClassLibraryReadsThem_data() {
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<int>("defaultValue");
    QTest::addColumn<unsigned>("read");
    QTest::newRow("missing: the default") << QString() << 7 << 7u;
    QTest::newRow("missing, default -1: all bits set") << QString() << -1 << 0xFFFFFFFFu;
    QTest::newRow("a number") << QStringLiteral("300") << 7 << 300u;
    QTest::newRow("blanks around it") << QStringLiteral(" 12 ") << 7 << 12u;
    QTest::newRow("-1 comes back unsigned") << QStringLiteral("-1") << 0 << 0xFFFFFFFFu;
    QTest::newRow("not a number: the default") << QStringLiteral("wide") << 5 << 5u;
    QTest::newRow("a fraction: the default") << QStringLiteral("1.5") << 5 << 5u;
    QTest::newRow("beyond 32 bits: the low 32") << QStringLiteral("4294967297") << 0 << 1u;
}

void ProfileStoreTest::integersReadAsTheClassLibraryReadsThem() {
    QFETCH(QString, stored);
    QFETCH(int, defaultValue);
    QFETCH(unsigned, read);
    CTestApp app;
    if (!stored.isEmpty())
        QVERIFY(app.WriteProfileString(QStringLiteral("Frame"), QStringLiteral("Top"), stored));
    QCOMPARE(app.GetProfileInt(QStringLiteral("Frame"), QStringLiteral("Top"), defaultValue), read);
}

void ProfileStoreTest::stringsAndSections() {
    CTestApp app;
    QCOMPARE(app.GetProfileString(QStringLiteral("Font"), QStringLiteral("Face"),
                                  QStringLiteral("宋体")),
             QStringLiteral("宋体"));
    QVERIFY(app.WriteProfileString(QStringLiteral("Font"), QStringLiteral("Face"),
                                   QStringLiteral("Noto Sans Mono CJK SC")));
    QVERIFY(app.WriteProfileInt(QStringLiteral("Font"), QStringLiteral("Height"), -240));
    QVERIFY(app.WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("AutoWrap"), 1));
    QCOMPARE(app.GetProfileString(QStringLiteral("Font"), QStringLiteral("Face")),
             QStringLiteral("Noto Sans Mono CJK SC"));
    QStringList sections = app.GetProfileSections();
    sections.sort();
    QCOMPARE(sections, (QStringList{"Font", "Settings"}));
    // Deleting a section takes all its keys and nothing of the others.
    app.DeleteProfileSection(QStringLiteral("Font"));
    QCOMPARE(app.GetProfileSections(), QStringList{"Settings"});
    QCOMPARE(app.GetProfileInt(QStringLiteral("Font"), QStringLiteral("Height"), 0), 0u);
    QCOMPARE(app.GetProfileInt(QStringLiteral("Settings"), QStringLiteral("AutoWrap"), 0), 1u);
}

void ProfileStoreTest::whatIsWrittenIsThereForTheNextStart() {
    {
        CTestApp app;
        QVERIFY(app.WriteProfileInt(QStringLiteral("Frame"), QStringLiteral("Status"), 3));
        QVERIFY(app.WriteProfileString(QStringLiteral("Settings"), QStringLiteral("Name"),
                                       QStringLiteral("中文 名")));
    } // the store is written out as the application object goes
    QVERIFY(QFileInfo::exists(StoreFile()));
    CTestApp next;
    QCOMPARE(next.GetProfileInt(QStringLiteral("Frame"), QStringLiteral("Status"), -1), 3u);
    QCOMPARE(next.GetProfileString(QStringLiteral("Settings"), QStringLiteral("Name")),
             QStringLiteral("中文 名"));
}

void ProfileStoreTest::theRecentFileList() {
    CTestApp app;
    const QString here = QDir::currentPath();
    app.AddToRecentFileList(QString()); // nothing to add
    QVERIFY(app.GetRecentFileList().isEmpty());
    app.AddToRecentFileList(QStringLiteral("a.asm")); // kept as an absolute path
    QCOMPARE(app.GetRecentFileList(), QStringList{here + "/a.asm"});
    for (const char* name : {"/w/b.asm", "/w/c.asm", "/w/d.asm", "/w/e.asm", "/w/f.asm"})
        app.AddToRecentFileList(QString::fromLatin1(name));
    // Five at most, the newest first: the oldest went.
    QCOMPARE(app.GetRecentFileList(),
             (QStringList{"/w/f.asm", "/w/e.asm", "/w/d.asm", "/w/c.asm", "/w/b.asm"}));
    // Opening one again moves it to the front instead of listing it twice.
    app.AddToRecentFileList(QStringLiteral("/w/c.asm"));
    QCOMPARE(app.GetRecentFileList(),
             (QStringList{"/w/c.asm", "/w/f.asm", "/w/e.asm", "/w/d.asm", "/w/b.asm"}));
    app.RemoveFromRecentFileList(5); // beyond the list: nothing
    app.RemoveFromRecentFileList(-1);
    QCOMPARE(app.GetRecentFileList().size(), 5);
    app.RemoveFromRecentFileList(1);
    QCOMPARE(app.GetRecentFileList(),
             (QStringList{"/w/c.asm", "/w/e.asm", "/w/d.asm", "/w/b.asm"}));
}

void ProfileStoreTest::theRecentFileListThroughTheStore() {
    const QString section = QStringLiteral("Recent File List");
    {
        CTestApp app;
        app.AddToRecentFileList(QStringLiteral("/w/old.asm"));
        app.AddToRecentFileList(QStringLiteral("/w/new.asm"));
        app.WriteProfileString(section, QStringLiteral("File5"), QStringLiteral("/w/stale.asm"));
        app.SaveRecentFileList(); // the section is written afresh: the stale entry goes
        QCOMPARE(app.GetProfileString(section, QStringLiteral("File1")),
                 QStringLiteral("/w/new.asm"));
        QCOMPARE(app.GetProfileString(section, QStringLiteral("File5")), QString());
    }
    CTestApp app;
    app.LoadRecentFileList();
    QCOMPARE(app.GetRecentFileList(), (QStringList{"/w/new.asm", "/w/old.asm"}));
    // Gaps and repeats in a hand-edited list are skipped.
    app.WriteProfileString(section, QStringLiteral("File1"), QStringLiteral("/w/a.asm"));
    app.WriteProfileString(section, QStringLiteral("File2"), QString());
    app.WriteProfileString(section, QStringLiteral("File3"), QStringLiteral("/w/a.asm"));
    app.WriteProfileString(section, QStringLiteral("File4"), QStringLiteral("/w/b.asm"));
    app.LoadRecentFileList();
    QCOMPARE(app.GetRecentFileList(), (QStringList{"/w/a.asm", "/w/b.asm"}));
}

void ProfileStoreTest::aDockLayoutComesBackAsItWasSaved() {
    CDockState saved;
    CControlBarInfo site = Bar(AFX_IDW_DOCKBAR_BOTTOM, {123, 0, 0x10000 | AFX_IDW_TOOLBAR});
    site.m_bDockBar = true;
    CControlBarInfo output = Bar(123);
    output.m_bVisible = false;
    output.m_bHorz = false;
    output.m_nMRUDockID = AFX_IDW_DOCKBAR_LEFT;
    output.m_ptMRUFloatPos = QPoint(-40, 700);
    CControlBarInfo toolbar = Bar(AFX_IDW_TOOLBAR);
    toolbar.m_bFloating = true;
    toolbar.m_ptMRUFloatPos = QPoint(12, -3);
    saved.m_arrBarInfo = {site, output, toolbar};

    CTestApp app;
    saved.SaveState(app, QStringLiteral("LogBarState"));
    QCOMPARE(app.GetProfileInt(QStringLiteral("LogBarState-Summary"), QStringLiteral("Bars"), 0),
             3u);
    CDockState loaded;
    loaded.m_arrBarInfo = {Bar(1), Bar(2), Bar(3), Bar(4)}; // what was there is replaced
    loaded.LoadState(app, QStringLiteral("LogBarState"));
    QCOMPARE(loaded.m_arrBarInfo.size(), std::size_t(3));
    for (std::size_t i = 0; i < 3; ++i) {
        const CControlBarInfo& a = saved.m_arrBarInfo[i];
        const CControlBarInfo& b = loaded.m_arrBarInfo[i];
        QCOMPARE(b.m_nBarID, a.m_nBarID);
        QCOMPARE(b.m_bVisible, a.m_bVisible);
        QCOMPARE(b.m_bFloating, a.m_bFloating);
        QCOMPARE(b.m_bHorz, a.m_bHorz);
        QCOMPARE(b.m_bDockBar, a.m_bDockBar);
        QCOMPARE(b.m_nMRUDockID, a.m_nMRUDockID);
        QCOMPARE(b.m_ptMRUFloatPos, a.m_ptMRUFloatPos);
        QCOMPARE(b.m_arrBarID, a.m_arrBarID);
    }
    // Another profile has nothing.
    CDockState other;
    other.LoadState(app, QStringLiteral("Other"));
    QVERIFY(other.m_arrBarInfo.empty());
}

void ProfileStoreTest::aShorterLayoutLeavesNoStaleEntries() {
    CTestApp app;
    CDockState longer;
    longer.m_arrBarInfo = {Bar(AFX_IDW_DOCKBAR_BOTTOM, {123, 0, AFX_IDW_TOOLBAR}), Bar(123),
                           Bar(AFX_IDW_TOOLBAR)};
    longer.SaveState(app, QStringLiteral("P"));
    CDockState shorter;
    shorter.m_arrBarInfo = {Bar(AFX_IDW_DOCKBAR_BOTTOM, {123})};
    shorter.SaveState(app, QStringLiteral("P"));
    // The record's old list entries went with its section.
    QCOMPARE(app.GetProfileInt(QStringLiteral("P-Bar0"), QStringLiteral("Bar#1"), 99), 99u);
    CDockState loaded;
    loaded.LoadState(app, QStringLiteral("P"));
    QCOMPARE(loaded.m_arrBarInfo.size(), std::size_t(1));
    QCOMPARE(loaded.m_arrBarInfo[0].m_arrBarID, std::vector<unsigned>{123});
}

void ProfileStoreTest::findSkipsTheDockingSites() {
    CDockState state;
    CControlBarInfo site = Bar(123);
    site.m_bDockBar = true;
    CControlBarInfo bar = Bar(123);
    bar.m_nMRUDockID = AFX_IDW_DOCKBAR_BOTTOM;
    state.m_arrBarInfo = {site, bar};
    const CControlBarInfo* found = state.Find(123);
    QVERIFY(found);
    QCOMPARE(found->m_nMRUDockID, AFX_IDW_DOCKBAR_BOTTOM);
    QVERIFY(!state.Find(AFX_IDW_TOOLBAR));
}

void ProfileStoreTest::aLayoutIsRestorableOnlyWithAllItsBars_data() {
    QTest::addColumn<QList<unsigned>>("docked"); // the one site's list
    QTest::addColumn<unsigned>("recordId");
    QTest::addColumn<bool>("floating");
    QTest::addColumn<bool>("restorable");
    QTest::newRow("all known") << QList<unsigned>{123, 0, AFX_IDW_TOOLBAR} << 123u << false << true;
    QTest::newRow("row separators are no bars") << QList<unsigned>{0, 0} << 123u << false << true;
    QTest::newRow("an unknown bar in a site")
        << QList<unsigned>{123, 777} << 123u << false << false;
    QTest::newRow("a place-holder by its low 16 bits")
        << QList<unsigned>{0x10000u | 123} << 123u << false << true;
    QTest::newRow("an unknown place-holder")
        << QList<unsigned>{0x10000u | 777} << 123u << false << false;
    QTest::newRow("an unknown docked record") << QList<unsigned>{} << 777u << false << false;
    QTest::newRow("a floating record's own ID is not looked at")
        << QList<unsigned>{} << 777u << true << true;
}

void ProfileStoreTest::aLayoutIsRestorableOnlyWithAllItsBars() {
    QFETCH(QList<unsigned>, docked);
    QFETCH(unsigned, recordId);
    QFETCH(bool, floating);
    QFETCH(bool, restorable);
    CDockState state;
    CControlBarInfo site =
        Bar(AFX_IDW_DOCKBAR_BOTTOM, std::vector<unsigned>(docked.begin(), docked.end()));
    site.m_bDockBar = true;
    CControlBarInfo bar = Bar(recordId);
    bar.m_bFloating = floating;
    state.m_arrBarInfo = {site, bar};
    const auto has = [](unsigned id) {
        return id == 123 || id == AFX_IDW_TOOLBAR || id == AFX_IDW_DOCKBAR_BOTTOM;
    };
    QCOMPARE(CanRestoreDockState(state, has), restorable);
    QVERIFY(CanRestoreDockState(CDockState{}, [](unsigned) { return false; }));
}

QTEST_MAIN(ProfileStoreTest)
#include "profile_store_test.moc"
