// Command routing on a bare frame: command maps (DispatchCommand), the route view ->
// document -> frame -> application, and the frame's actions driven by real keys and a real
// menu, with nothing of the IDE above the platform layer.

#include "platform/cmd_target.h"
#include "platform/cmd_ui.h"
#include "platform/document.h"
#include "platform/frame_wnd.h"
#include "platform/view.h"
#include "support/qt_wait.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

namespace {

constexpr unsigned kBoth = 40001;        // handler and update handler
constexpr unsigned kHandlerOnly = 40002; // no update handler: always enabled
constexpr unsigned kUpdateOnly = 40003;  // answers updates; the command runs further on
constexpr unsigned kSplit = 40004;       // an update-only row, then a row with the handler
constexpr unsigned kAppOnly = 40005;     // only the application knows it
constexpr unsigned kNobody = 40006;
constexpr unsigned kDocAndApp = 40007; // the document and the application know it

// A target whose map shows each kind of row; it records which handler ran.
class CMapTarget : public CCmdTarget {
public:
    explicit CMapTarget(QString name) : m_strName(std::move(name)) {}
    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

    void OnBoth() { Ran() << m_strName + QStringLiteral(":both"); }
    void OnUpdateBoth(CCmdUI* ui) {
        ui->Enable(m_bEnabled);
        ui->SetCheck(m_nCheck);
    }
    void OnHandlerOnly() { Ran() << m_strName + QStringLiteral(":handler-only"); }
    void OnUpdateUpdateOnly(CCmdUI* ui) { ui->Enable(m_bEnabled); }
    void OnUpdateSplit(CCmdUI* ui) { ui->SetText(QStringLiteral("split")); }
    void OnSplit() { Ran() << m_strName + QStringLiteral(":split"); }

    QString m_strName;
    bool m_bEnabled = true;
    int m_nCheck = 0;
    static QStringList& Ran() {
        static QStringList ran;
        return ran;
    }
};

const CommandEntry<CMapTarget> kMap[] = {
    {kBoth, &CMapTarget::OnBoth, &CMapTarget::OnUpdateBoth},
    {kHandlerOnly, &CMapTarget::OnHandlerOnly, nullptr},
    {kUpdateOnly, nullptr, &CMapTarget::OnUpdateUpdateOnly},
    {kSplit, nullptr, &CMapTarget::OnUpdateSplit},
    {kSplit, &CMapTarget::OnSplit, nullptr},
};

bool CMapTarget::OnCmdMsg(unsigned id, CCmdUI* ui) {
    return DispatchCommand(this, kMap, id, ui);
}

// The application's target: knows kAppOnly, and runs kUpdateOnly, whose update the view
// answers.
class CAppTarget : public CCmdTarget {
public:
    bool OnCmdMsg(unsigned id, CCmdUI* ui) override {
        if (id != kAppOnly && id != kUpdateOnly && id != kBoth && id != kDocAndApp) return false;
        if (!ui) CMapTarget::Ran() << QStringLiteral("app:%1").arg(id);
        return true;
    }
};

class CTestView : public CView {
public:
    QWidget* GetWidget() override {
        if (!m_pEdit) m_pEdit = new QLineEdit;
        return m_pEdit;
    }
    bool OnCmdMsg(unsigned id, CCmdUI* ui) override { return m_target.OnCmdMsg(id, ui); }
    CMapTarget m_target{QStringLiteral("view")};
    QPointer<QLineEdit> m_pEdit;
};

// Knows kHandlerOnly, which the view takes first, and kDocAndApp, which it takes before
// the application.
class CTestDoc : public CDocument {
public:
    bool OnCmdMsg(unsigned id, CCmdUI* ui) override {
        if (id != kHandlerOnly && id != kDocAndApp) return CDocument::OnCmdMsg(id, ui);
        if (!ui) CMapTarget::Ran() << QStringLiteral("doc:%1").arg(id);
        return true;
    }
};

// One frame around the view and the document, with the application target installed.
struct Routing {
    Routing() {
        CMapTarget::Ran().clear();
        AfxAppCommandTarget() = &app;
        frame = new CFrameWnd;
        QVERIFY(frame->LoadFrame(&doc, &view));
    }
    ~Routing() {
        AfxAppCommandTarget() = nullptr;
        delete frame;
    }
    bool Enabled(unsigned id) {
        CCmdUI ui(id);
        ui.m_bEnabled = false;
        return frame->RouteCmdMsg(id, &ui) && ui.m_bEnabled;
    }
    CAppTarget app;
    CTestDoc doc;
    CTestView view;
    CFrameWnd* frame = nullptr;
};

} // namespace

class CommandRoutingTest : public QObject {
    Q_OBJECT
private slots:
    void aCommandMapAnswersEachKindOfRow();
    void theFirstTargetOnTheRouteThatKnowsACommandTakesIt();
    void anActionFollowsItsUpdateHandler();
    void aKeyRunsItsCommandOnlyWhileEnabled();
    void anOpeningMenuBringsItsItemsUpToDate();
    void theIdleUpdateGreysWhatNobodyHandles();
};

void CommandRoutingTest::aCommandMapAnswersEachKindOfRow() {
    CMapTarget target(QStringLiteral("t"));
    CMapTarget::Ran().clear();
    target.m_bEnabled = false;
    target.m_nCheck = 1;

    CCmdUI both(kBoth);
    QVERIFY(target.OnCmdMsg(kBoth, &both));
    QVERIFY(!both.m_bEnabled);
    QCOMPARE(both.m_nCheck, 1);
    // The map itself does not refuse a disabled command: that is the frame's test.
    QVERIFY(target.OnCmdMsg(kBoth, nullptr));

    CCmdUI handlerOnly(kHandlerOnly);
    handlerOnly.m_bEnabled = false;
    QVERIFY(target.OnCmdMsg(kHandlerOnly, &handlerOnly));
    QVERIFY(handlerOnly.m_bEnabled);
    QVERIFY(target.OnCmdMsg(kHandlerOnly, nullptr));

    CCmdUI updateOnly(kUpdateOnly);
    QVERIFY(target.OnCmdMsg(kUpdateOnly, &updateOnly));
    QVERIFY(!updateOnly.m_bEnabled);
    QVERIFY(!target.OnCmdMsg(kUpdateOnly, nullptr)); // runs elsewhere

    CCmdUI split(kSplit);
    QVERIFY(target.OnCmdMsg(kSplit, &split));
    QCOMPARE(split.m_strText, QStringLiteral("split"));
    QVERIFY(target.OnCmdMsg(kSplit, nullptr)); // the later row's handler

    CCmdUI unknown(kNobody);
    QVERIFY(!target.OnCmdMsg(kNobody, &unknown));
    QVERIFY(!target.OnCmdMsg(kNobody, nullptr));

    QCOMPARE(CMapTarget::Ran(), (QStringList{"t:both", "t:handler-only", "t:split"}));
}

void CommandRoutingTest::theFirstTargetOnTheRouteThatKnowsACommandTakesIt() {
    Routing r;
    QVERIFY(r.frame->RouteCmdMsg(kBoth, nullptr));        // the view before the application
    QVERIFY(r.frame->RouteCmdMsg(kHandlerOnly, nullptr)); // the view before the document
    QVERIFY(r.frame->RouteCmdMsg(kUpdateOnly, nullptr));  // the view passes it on
    QVERIFY(r.frame->RouteCmdMsg(kDocAndApp, nullptr));   // the document before the application
    QVERIFY(r.frame->RouteCmdMsg(kAppOnly, nullptr));
    QVERIFY(!r.frame->RouteCmdMsg(kNobody, nullptr));
    QCOMPARE(CMapTarget::Ran(), (QStringList{"view:both", "view:handler-only",
                                             QStringLiteral("app:%1").arg(kUpdateOnly),
                                             QStringLiteral("doc:%1").arg(kDocAndApp),
                                             QStringLiteral("app:%1").arg(kAppOnly)}));
    // The update of a command the view only updates is the view's.
    r.view.m_target.m_bEnabled = false;
    QVERIFY(!r.Enabled(kUpdateOnly));
    r.view.m_target.m_bEnabled = true;
    QVERIFY(r.Enabled(kUpdateOnly));
}

void CommandRoutingTest::anActionFollowsItsUpdateHandler() {
    QAction action;
    CActionCmdUI ui(kBoth, &action);
    ui.Enable(false);
    QVERIFY(!action.isEnabled());
    QVERIFY(!action.isCheckable());
    ui.SetCheck(1);
    QVERIFY(action.isCheckable());
    QVERIFY(action.isChecked());
    ui.SetCheck(0);
    QVERIFY(!action.isChecked());
    ui.SetText(QStringLiteral("新的(&N)"));
    QCOMPARE(action.text(), QStringLiteral("新的(&N)"));
    ui.Enable(true);
    QVERIFY(action.isEnabled());
}

void CommandRoutingTest::aKeyRunsItsCommandOnlyWhileEnabled() {
    Routing r;
    r.frame->AddCommand(kBoth, QStringLiteral("两者(&B)"), QStringLiteral("提示"), QString(),
                        {QKeySequence(QStringLiteral("Ctrl+B"))});
    r.frame->AddCommand(kAppOnly, QStringLiteral("程序(&A)"), QString(), QString(),
                        {QKeySequence(QStringLiteral("F9"))});
    r.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.frame));
    r.frame->activateWindow();
    r.view.m_pEdit->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(r.frame));

    QTest::keyClick(r.view.m_pEdit, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(r.view.m_pEdit, Qt::Key_F9);
    QCOMPARE(CMapTarget::Ran(), (QStringList{"view:both", QStringLiteral("app:%1").arg(kAppOnly)}));
    // Disabled since the last idle update: the key reaches the frame, the command does not
    // run, and nothing is typed into the focused widget.
    r.view.m_target.m_bEnabled = false;
    QTest::keyClick(r.view.m_pEdit, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(CMapTarget::Ran().size(), 2);
    QCOMPARE(r.view.m_pEdit->text(), QString());
}

void CommandRoutingTest::anOpeningMenuBringsItsItemsUpToDate() {
    Routing r;
    QAction* both =
        r.frame->AddCommand(kBoth, QStringLiteral("两者(&B)"), QString(), QString(), {});
    QAction* nobody =
        r.frame->AddCommand(kNobody, QStringLiteral("无人(&N)"), QString(), QString(), {});
    QMenu* menu = r.frame->menuBar()->addMenu(QStringLiteral("菜单(&M)"));
    menu->addAction(both);
    menu->addAction(nobody);
    // The frame watches the menus it is given through its menu bar's popups.
    QObject::connect(menu, &QMenu::aboutToShow, r.frame, [&] { r.frame->OnInitMenuPopup(menu); });
    r.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.frame));

    r.view.m_target.m_bEnabled = false;
    r.view.m_target.m_nCheck = 1;
    both->setEnabled(true);
    menu->popup(r.frame->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY(!both->isEnabled());
    QVERIFY(both->isChecked());
    QVERIFY(!nobody->isEnabled());
    // A click on a disabled item runs nothing.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(both).center());
    QVERIFY(CMapTarget::Ran().isEmpty());
    menu->hide();

    r.view.m_target.m_bEnabled = true;
    menu->popup(r.frame->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY(both->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(both).center());
    TRY_COMPARE(CMapTarget::Ran(), QStringList{"view:both"});
}

void CommandRoutingTest::theIdleUpdateGreysWhatNobodyHandles() {
    Routing r;
    QAction* nobody =
        r.frame->AddCommand(kNobody, QStringLiteral("无人"), QString(), QString(), {});
    QAction* both = r.frame->AddCommand(kBoth, QStringLiteral("两者"), QString(), QString(), {});
    r.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.frame));
    r.view.m_target.m_bEnabled = false;
    RunEventLoopUntilIdle();
    QVERIFY(!nobody->isEnabled());
    QVERIFY(!both->isEnabled());
    r.view.m_target.m_bEnabled = true;
    RunEventLoopUntilIdle();
    QVERIFY(both->isEnabled());
    QVERIFY(!nobody->isEnabled());
}

QTEST_MAIN(CommandRoutingTest)
#include "command_routing_test.moc"
