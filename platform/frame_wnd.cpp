/*
 * Ties one window's commands, bars, file drops and closing to a document and a view. A triggered
 * action enters OnCommand, which sends its id through RouteCmdMsg twice, first as a query and then
 * as the command; the menu and idle paths send only the query, through UpdateAction, so the same
 * route decides both a command's state and its execution. Actions and bars sit in two maps keyed
 * by id. LoadFrame must store the document and view before OnCreate runs, and once DestroyWindow
 * sets m_bDestroyed, the idle and close handlers do nothing more.
 */
#include "platform/frame_wnd.h"

#include "platform/cmd_ui.h"
#include "platform/document.h"
#include "platform/standard_ids.h"
#include "platform/status_bar.h"
#include "platform/view.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QUrl>

using namespace afx_ids;

namespace {
const char kCommandIdProperty[] = "quillCommandId";

// Keeps only local paths: a drag of one file and one web link yields one path, and a drag of links
// alone yields an empty list, which callers treat as no file drag.
QStringList LocalFilesOf(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    return paths;
}
} // namespace

// Returns the slot itself by reference, so the application object can assign it; until then it
// holds null, which RouteCmdMsg checks for.
CCmdTarget*& AfxAppCommandTarget() {
    static CCmdTarget* target = nullptr;
    return target;
}

// Without an event dispatcher there are no idle updates, and m_idleConnection stays empty, which
// disconnect accepts.
CFrameWnd::CFrameWnd() {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The class library brings commands up to date whenever the message queue runs dry;
    // the event loop's "about to block" is the same moment.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        m_idleConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                   &CFrameWnd::OnIdleUpdateCmdUI);
}

CFrameWnd::~CFrameWnd() {
    disconnect(m_idleConnection);
}

bool CFrameWnd::LoadFrame(CDocument* document, CView* view) {
    m_pDocument = document;
    m_pView = view;
    if (!PreCreateWindow()) return false;
    return OnCreate() != -1;
}

int CFrameWnd::OnCreate() {
    // No view at all counts as success and leaves the centre empty; a view without a widget is a
    // failure.
    if (!m_pView) return 0;
    QWidget* widget = m_pView->GetWidget();
    if (!widget) return -1;
    // QMainWindow takes ownership of the widget here, so it is deleted along with the frame.
    setCentralWidget(widget);
    InstallDropFilter(widget);
    return 0;
}

// Only the first call acts and returns true. Deletion is deferred because the call can come from
// one of this window's own handlers, as in closeEvent, which must finish on a live object.
bool CFrameWnd::DestroyWindow() {
    if (m_bDestroyed) return false;
    m_bDestroyed = true;
    disconnect(m_idleConnection);
    hide();
    deleteLater();
    return true;
}

QAction* CFrameWnd::CommandAction(unsigned id) {
    auto it = m_actions.find(id);
    if (it != m_actions.end()) return it->second;
    auto* action = new QAction(this);
    // The id travels on the action itself, so OnInitMenuPopup can recover it from a bare menu
    // entry through CommandIdOf.
    action->setProperty(kCommandIdProperty, id);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions.emplace(id, action);
    addAction(action); // its accelerators work wherever the focus is in this window
    return action;
}

QAction* CFrameWnd::AddCommand(unsigned id, const QString& text, const QString& prompt,
                               const QString& tooltip, const QList<QKeySequence>& keys) {
    QAction* action = CommandAction(id);
    action->setText(text);
    action->setStatusTip(prompt);
    // With no tooltip given, the menu text serves without its mnemonic marks: "&Open" becomes
    // "Open".
    action->setToolTip(tooltip.isEmpty() ? QString(text).remove(QLatin1Char('&')) : tooltip);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

// Zero means "not a command", so 0 cannot serve as a command id: the menu update would skip it.
unsigned CFrameWnd::CommandIdOf(const QAction* action) const {
    if (!action) return 0;
    const QVariant id = action->property(kCommandIdProperty);
    return id.isValid() ? id.toUInt() : 0;
}

// The first target that returns true ends the search, so a view can override a document's handling
// of the same id.
bool CFrameWnd::RouteCmdMsg(unsigned id, CCmdUI* ui) {
    if (m_pView && m_pView->OnCmdMsg(id, ui)) return true;
    if (m_pDocument && m_pDocument->OnCmdMsg(id, ui)) return true;
    if (OnCmdMsg(id, ui)) return true;
    CCmdTarget* app = AfxAppCommandTarget();
    return app && app->OnCmdMsg(id, ui);
}

void CFrameWnd::OnCommand(unsigned id) {
    // A command that has become disabled since its button or item was drawn does not run.
    CTestCmdUI test(id);
    if (!RouteCmdMsg(id, &test) || !test.m_bEnabled) return;
    // A null ui turns the same route from a query into execution.
    RouteCmdMsg(id, nullptr);
}

void CFrameWnd::UpdateAction(unsigned id, QAction* action) {
    CActionCmdUI ui(id, action);
    if (!RouteCmdMsg(id, &ui)) ui.Enable(false); // nobody handles it: greyed
}

void CFrameWnd::OnInitMenuPopup(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        const unsigned id = CommandIdOf(action);
        // Separators and foreign actions have id 0; entries that open a submenu are left alone
        // too.
        if (id != 0 && !action->menu()) UpdateAction(id, action);
    }
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    // An update handler that runs a nested event loop would bring the dispatcher back here; the
    // flag stops that recursion.
    if (m_bInIdle || m_bDestroyed) return;
    m_bInIdle = true;
    // A handler may create a command through CommandAction during this loop, since inserting into
    // a std::map leaves its iterators valid.
    for (auto& [id, action] : m_actions) UpdateAction(id, action);
    OnUpdateFrameTitle();
    m_bInIdle = false;
}

void CFrameWnd::WatchMenu(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { OnInitMenuPopup(menu); });
}

// A toggle whose bar was never registered is declined, so it passes on to the application and is
// greyed if nobody there takes it.
bool CFrameWnd::OnCmdMsg(unsigned id, CCmdUI* ui) {
    if (id != ID_VIEW_TOOLBAR && id != ID_VIEW_STATUS_BAR) return false;
    if (!GetControlBar(id)) return false;
    if (ui)
        OnUpdateBarToggle(id, ui);
    else
        OnBarToggle(id);
    return true;
}

void CFrameWnd::OnBarToggle(unsigned id) {
    QWidget* bar = GetControlBar(id);
    ShowControlBar(bar, !IsBarVisible(bar), false);
}

void CFrameWnd::OnUpdateBarToggle(unsigned id, CCmdUI* ui) {
    ui->Enable(true);
    ui->SetCheck(IsBarVisible(GetControlBar(id)) ? 1 : 0);
}

// Registering an id again replaces the earlier bar; the map holds plain pointers and deletes
// nothing.
void CFrameWnd::RegisterControlBar(unsigned id, QWidget* bar) {
    m_bars[id] = bar;
}

QWidget* CFrameWnd::GetControlBar(unsigned id) const {
    auto it = m_bars.find(id);
    return it == m_bars.end() ? nullptr : it->second;
}

void CFrameWnd::ShowControlBar(QWidget* bar, bool show, bool delay) {
    (void)delay; // changes are always immediate here
    if (!bar) return;
    bar->setVisible(show);
}

bool CFrameWnd::IsBarVisible(const QWidget* bar) const {
    // isHidden reflects the bar's own setting, while isVisible would also be false whenever the
    // frame itself is not shown, and a toggle would then go the wrong way.
    return bar && !bar->isHidden();
}

void CFrameWnd::SetBusyPrompt(const QString& prompt) {
    m_strBusyPrompt = prompt;
    // The empty text makes SetMessageText choose the standing prompt, so a new or cleared busy
    // state shows at once.
    SetMessageText(QString());
}

void CFrameWnd::SetMessageText(const QString& text) {
    if (text.isEmpty())
        SetPaneText(0, m_strBusyPrompt.isEmpty() ? m_strIdlePrompt : m_strBusyPrompt);
    else
        SetPaneText(0, text);
}

void CFrameWnd::SetPaneText(int index, const QString& text) {
    if (m_pStatusBar) m_pStatusBar->SetPaneText(index, text);
}

QString CFrameWnd::GetPaneText(int index) const {
    return m_pStatusBar ? m_pStatusBar->GetPaneText(index) : QString();
}

void CFrameWnd::DragAcceptFiles(bool accept) {
    // The flag is kept besides Qt's setting because setAcceptDrops covers the frame alone; the
    // event filter on the view's widgets reads the flag.
    m_bAcceptFiles = accept;
    setAcceptDrops(accept);
}

void CFrameWnd::OnDropFiles(const QStringList& paths) {
    (void)paths;
}

void CFrameWnd::OnUpdateFrameTitle() {
    QString title = m_strAppTitle;
    if (m_pDocument && !m_pDocument->GetTitle().isEmpty())
        title = m_pDocument->GetTitle() + QStringLiteral(" - ") + m_strAppTitle;
    // This runs on every idle pass, so the title is set only when it differs. Document "a.txt" in
    // application "App" gives "a.txt - App"; an untitled document gives just "App".
    if (windowTitle() != title) setWindowTitle(title);
}

bool CFrameWnd::event(QEvent* event) {
    // Taken before QMainWindow sees it, so prompts reach pane 0. An empty tip, sent when the
    // pointer leaves an item, restores the busy or idle prompt.
    if (event->type() == QEvent::StatusTip) {
        SetMessageText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void CFrameWnd::InstallDropFilter(QWidget* widget) {
    widget->installEventFilter(this);
    // The search is recursive and so includes a scroll area's viewport, but widgets created after
    // this call are not filtered.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool CFrameWnd::eventFilter(QObject* watched, QEvent* event) {
    // Files dropped on the view are opened, never inserted into the text as links.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!LocalFilesOf(drag->mimeData()).isEmpty()) {
            if (m_bAcceptFiles)
                drag->acceptProposedAction();
            else
                drag->ignore();
            // File drags are consumed even when refused, so the widget's own drop code does not
            // see them; drags without local files fall through to it.
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = LocalFilesOf(drop->mimeData());
        if (!paths.isEmpty()) {
            if (m_bAcceptFiles) {
                drop->acceptProposedAction();
                OnDropFiles(paths);
            } else {
                drop->ignore();
            }
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CFrameWnd::dragEnterEvent(QDragEnterEvent* event) {
    if (m_bAcceptFiles && !LocalFilesOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CFrameWnd::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalFilesOf(event->mimeData());
    if (!m_bAcceptFiles || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    OnDropFiles(paths);
}

void CFrameWnd::closeEvent(QCloseEvent* event) {
    // The frame removes itself through DestroyWindow; Qt's own close is not used.
    event->ignore();
    if (m_bDestroyed) return;
    // A false result from SaveModified keeps the window open, which works because the event has
    // already been ignored.
    if (m_pDocument && !m_pDocument->SaveModified()) return;
    DestroyWindow();
}
