#include "app/main_frame.h"

#include "app/app_ids.h"
#include "app/artwork.h"
#include "app/command_table.h"
#include "app/frame_build_context.h"
#include "app/frame_debug_context.h"
#include "app/frame_placement.h"
#include "app/quill_app.h"
#include "build/build_commands.h"
#include "build/build_ids.h"
#include "build/core/build_sequence.h"
#include "build/error_navigation.h"
#include "build/live_check.h"
#include "build/output_bar.h"
#include "debugger/debug_commands.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"
#include "platform/lock_keys.h"
#include "platform/standard_ids.h"
#include "platform/status_bar.h"
#include "platform/terminal.h"
#include "platform/tool_bar.h"
#include "platform/view.h"
#include "relay/relay_receiver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cstring>

using namespace afx_ids;
using namespace app_ids;

namespace {
const CommandEntry<CMainFrame> kFrameCommands[] = {
    {ID_VIEW_OUTPUT, &CMainFrame::OnViewOutputBar, &CMainFrame::OnUpdateViewOutputBar},
    {ID_HELP_TOPIC, &CMainFrame::OnHelpTopic, nullptr},
    {ID_VIEW_LIVECHECK, &CMainFrame::OnViewLiveCheck, &CMainFrame::OnUpdateViewLiveCheck},
};

// Two separators come first, so the pane that OnCreate sets up by index 1 is the second of them.
// OnIdleUpdateCmdUI drives the caps, num and scroll panes by id, not by position.
constexpr unsigned kIndicators[] = {ID_SEPARATOR,     ID_SEPARATOR,     ID_INDICATOR_CAPS,
                                    ID_INDICATOR_OVR, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

// The running program's folder, without a trailing separator.
QString ExecutableDirectory() {
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (exe.isEmpty()) exe = QCoreApplication::applicationFilePath();
    // "/opt/quill/bin/quill" has its last slash at 14 and gives "/opt/quill/bin"; a path without a
    // slash gives an empty string.
    const int slash = exe.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : exe.left(slash);
}

// The saved placement is relative to the primary screen's work area and clamped by the
// primary screen's size, wherever the window is: read and written against the same origin,
// a window on another screen comes back there.
QScreen* PlacementScreen() {
    // Null when no screen is connected, so both users of it test the result.
    return QGuiApplication::primaryScreen();
}

// "&1 /path/name.asm": the entry's number is its mnemonic.
QString RecentFileText(int index, const QString& path) {
    QString shown = QDir::toNativeSeparators(path);
    // A single ampersand would be taken as a mnemonic mark: for index 0, "/src/r&d.asm" becomes
    // "&1 /src/r&&d.asm".
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The path is filled in last, so a "%1" or "%2" inside a file name is not taken for a
    // place-holder.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}
} // namespace

CMainFrame::CMainFrame()
    : m_wndLogBar(new CLogBar(this)), m_wndStatusBar(new CStatusBar(this)),
      m_wndToolBar(new CToolBar(this)),
      m_pBuildContext(std::make_unique<CFrameBuildContext>(*this)),
      m_pBuild(
          std::make_unique<CBuildCommands>(*m_pBuildContext, *m_pBuildContext, *m_pBuildContext)),
      m_pDebugContext(std::make_unique<CFrameDebugContext>(*this)),
      m_pDebug(std::make_unique<CDebugCommands>(*m_pDebugContext, *m_pDebugContext)) {
    SetAppTitle(QStringLiteral("Quill"));
    SetIdlePrompt(QStringLiteral("就绪"));
    setWindowIcon(MainIcon());
    CreateCommands();
    ConnectCompletionHelp();
}

CMainFrame::~CMainFrame() {
    if (!m_bLayoutSaved && !IsDestroyed()) SaveLayout();
    m_pLiveCheck.reset();
    m_pDebug.reset();
    m_pBuild.reset();
    m_pReceiver.reset(); // it unwatches its descriptors through the notifiers
    for (auto& [fd, notifier] : m_notifiers) delete notifier;
}

// The application object is itself the settings store. With no application the result is null, and
// the callers here then skip loading or saving.
IProfileStore* CMainFrame::ProfileStore() const {
    return AfxGetApp();
}

void CMainFrame::CreateCommands() {
    for (const CommandInfo& command : CommandTable()) {
        QString text;
        // The action takes its text from the menu table. A command found in no menu keeps an empty
        // text, and one found in several takes the last match, as the loops do not stop early.
        for (const MenuPopupInfo& popup : MenuTable())
            for (const MenuItemInfo& item : popup.items)
                if (item.id == command.id) text = QString::fromUtf8(item.text);
        AddCommand(command.id, text, QString::fromUtf8(command.prompt),
                   command.tooltip ? QString::fromUtf8(command.tooltip) : QString(),
                   AcceleratorsOf(command));
    }
}

bool CMainFrame::PreCreateWindow() {
    if (!CFrameWnd::PreCreateWindow()) return false;
    // The window class "QUILLWIN" is the relay endpoint registered under that name.
    RegisterRelayEndpoint();
    setWindowIcon(MainIcon());

    QScreen* screen = PlacementScreen();
    const int icon = style()->pixelMetric(QStyle::PM_LargeIconSize);
    IProfileStore* store = ProfileStore();
    const auto placement = store && screen
                               ? LoadFramePlacement(*store, screen->availableGeometry(),
                                                    screen->geometry().size(), QSize(icon, icon))
                               : std::nullopt;
    // The saved show state is only noted here; ActivateFrame applies it. Without a saved placement
    // m_nCmdShow stays -1 and the window is simply shown.
    if (placement) {
        m_nCmdShow = placement->showCmd;
        setGeometry(placement->rect);
    } else if (screen) {
        // The default: three quarters of the work area, placed by the window manager.
        resize(screen->availableGeometry().size() * 3 / 4);
    }
    // Gives SaveLayout a valid normal rectangle even if no move or resize event arrives before the
    // window closes.
    m_rcNormal = geometry();
    return true;
}

int CMainFrame::OnCreate() {
    if (CFrameWnd::OnCreate() == -1) return -1;

    if (!m_wndToolBar->CreateEx(this, AFX_IDW_TOOLBAR)) return -1;
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const auto buttons = ToolbarButtons();
    if (!m_wndToolBar->LoadToolBar(buttons.data(), static_cast<int>(buttons.size()), ToolbarStrip(),
                                   kToolbarImageSize))
        return -1;
    RegisterControlBar(AFX_IDW_TOOLBAR, m_wndToolBar);

    if (!m_wndStatusBar->Create(this, AFX_IDW_STATUS_BAR)) return -1;
    if (!m_wndStatusBar->SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return -1;
    // At least 80 pixels, and room for a five-digit line with a three-digit column.
    const int caretPaneWidth =
        m_wndStatusBar->fontMetrics().horizontalAdvance(QStringLiteral("行:99999 列:999")) + 8;
    m_wndStatusBar->SetPaneInfo(1, 1, 0, std::max(80, caretPaneWidth));
    setStatusBar(m_wndStatusBar);
    SetStatusBar(m_wndStatusBar);
    SetMessageText(QString());
    RegisterControlBar(AFX_IDW_STATUS_BAR, m_wndStatusBar);

    if (!m_wndLogBar->Create(QStringLiteral("Log Bar"), this, CLogBar::kBarId)) return -1;
    RegisterControlBar(CLogBar::kBarId, m_wndLogBar);
    // A double-clicked message line takes the editor to the source line it names.
    m_wndLogBar->m_wndEdit->SetDoubleClickHandler([this](const QString& line) {
        if (m_pBuild) m_pBuild->GoToMessage(line);
    });
    m_wndLogBar->m_wndEdit->SetEscapeHandler([this] {
        if (CView* view = GetActiveView()) view->GetWidget()->setFocus();
    });

    // Docking on every side; the toolbar at the top, the output bar at the bottom.
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    addDockWidget(Qt::BottomDockWidgetArea, m_wndLogBar);
    // The debugger's panes are bars of the frame too: their layout is kept with the rest.
    if (!m_pDebug->CreatePanes(*this)) return -1;
    ConnectDebugger();
    StartLiveCheck();

    const QString profile = QString::fromLatin1(kBarStateProfile);
    if (CanRestoreBarState(profile)) {
        if (IProfileStore* store = ProfileStore()) {
            m_wndLogBar->LoadState(*store, profile);
            m_pDebug->LoadPaneSizes(*store, profile);
        }
        LoadBarState(profile);
    }
    m_wndLogBar->ApplySize();

    g_appDirectory = ExecutableDirectory();
    return 0;
}

// The menus are built only once the base class has loaded the frame; on failure the menu bar is
// left alone.
bool CMainFrame::LoadFrame(CDocument* document, CView* view) {
    if (!CFrameWnd::LoadFrame(document, view)) return false;
    BuildMenuBar();
    return true;
}

void CMainFrame::BuildMenuBar() {
    QMenuBar* bar = menuBar();
    // Emptying the bar first lets the menus be built again without doubling them.
    bar->clear();
    for (const MenuPopupInfo& popup : MenuTable()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(popup.text));
        for (const MenuItemInfo& item : popup.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = CommandAction(item.id);
            // The place-holder needs an action of its own: the command action with this id is the
            // one UpdateRecentFileMenu uses for the first recent file.
            if (item.id == ID_FILE_MRU_FILE1) {
                // The greyed place-holder stands where the recent files go.
                m_pRecentPlaceholder = new QAction(QString::fromUtf8(item.text), menu);
                m_pRecentPlaceholder->setEnabled(false);
                menu->addAction(m_pRecentPlaceholder);
                continue;
            }
            menu->addAction(action);
        }
        // The File menu is recognised by its first item, so New must stay first there, and no
        // popup in the table may be empty.
        if (popup.items.front().id == ID_FILE_NEW) m_pFileMenu = menu;
        WatchMenu(menu);
    }
    UpdateRecentFileMenu();
}

// Safe to repeat, as the previous entries are taken out first. They are the shared command
// actions, so they are removed from the menu but not deleted. Does nothing until BuildMenuBar has
// found the File menu and its place-holder.
void CMainFrame::UpdateRecentFileMenu() {
    if (!m_pFileMenu || !m_pRecentPlaceholder) return;
    for (QAction* action : m_recentActions) m_pFileMenu->removeAction(action);
    m_recentActions.clear();
    const QStringList files = AfxGetApp() ? AfxGetApp()->GetRecentFileList() : QStringList();
    m_pRecentPlaceholder->setVisible(files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        // Entry i uses the id ID_FILE_MRU_FILE1 + i, from which CQuillApp::OnFileMruFile subtracts
        // the base again to get the list index.
        QAction* action = CommandAction(ID_FILE_MRU_FILE1 + static_cast<unsigned>(i));
        action->setText(RecentFileText(i, files[i]));
        action->setStatusTip(QString::fromUtf8(kRecentFilePrompt));
        // Each entry goes directly before the place-holder, which keeps its position even while
        // hidden; two files therefore read 1, 2 from top to bottom.
        m_pFileMenu->insertAction(m_pRecentPlaceholder, action);
        m_recentActions.append(action);
    }
}

// The list can change between two openings, for instance when OnFileMruFile drops a file that has
// gone, so it is rebuilt before the base class handles the popup.
void CMainFrame::OnInitMenuPopup(QMenu* menu) {
    if (menu == m_pFileMenu) UpdateRecentFileMenu();
    CFrameWnd::OnInitMenuPopup(menu);
}

void CMainFrame::OnIdleUpdateCmdUI() {
    CFrameWnd::OnIdleUpdateCmdUI();
    if (IsDestroyed()) return;
    // The lock keys are read from the system at most a few times a second.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // 250 ms between reads means at most four a second. m_lastLockPoll starts at 0, so the first
    // idle pass reads at once.
    if (now - m_lastLockPoll < 250) return;
    m_lastLockPoll = now;
    const LockKeyState locks = ReadShownLockKeys();
    m_wndStatusBar->SetIndicatorOn(ID_INDICATOR_CAPS, locks.caps);
    m_wndStatusBar->SetIndicatorOn(ID_INDICATOR_NUM, locks.num);
    m_wndStatusBar->SetIndicatorOn(ID_INDICATOR_SCRL, locks.scroll);
}

void CMainFrame::ConnectDebugger() {
    CDebugCommands* debug = m_pDebug.get();
    debug->SetBuildHooks(
        [this] {
            if (m_pBuild) m_pBuild->StartForDebugger();
        },
        [this] { return m_pBuild && m_pBuild->Busy(); });
    m_pBuild->SetDebugLauncher(
        [debug](const QString& program, const QString& source) { debug->Launch(program, source); });
    m_pBuild->SetCommandGate([debug] {
        return debug->AskToEndSession(QString::fromUtf8(CDebugCommands::kEndQuestion));
    });
    auto* view = dynamic_cast<CQuillView*>(GetActiveView());
    if (!view) return;
    CRichEditCtrl* edit = &view->GetRichEditCtrl();
    connect(edit, &CRichEditCtrl::BreakpointToggled, debug,
            [debug] { debug->OnBreakpointsEdited(); });
    connect(edit, &CRichEditCtrl::WordHovered, debug, &CDebugCommands::OnHover);
    connect(edit, &CRichEditCtrl::HoverEnded, debug, [] { QToolTip::hideText(); });
}

void CMainFrame::StartLiveCheck() {
    auto* view = dynamic_cast<CQuillView*>(GetActiveView());
    if (!view) return;
    CRichEditCtrl* edit = &view->GetRichEditCtrl();
    m_pLiveCheck = std::make_unique<CLiveCheck>(*edit, [view] {
        return view->GetDocument() ? view->GetDocument()->GetPathName() : QString();
    });
    IProfileStore* store = ProfileStore();
    m_pLiveCheck->SetEnabled(!store || store->GetProfileInt(QStringLiteral("Settings"),
                                                            QStringLiteral("LiveCheck"), 1) != 0);
    connect(edit, &CRichEditCtrl::TextEdited, m_pLiveCheck.get(), &CLiveCheck::OnTextChanged);
}

// F4 and Shift+F4 go to the next (or previous) line the live check marked, from the
// caret's line and round the end; while it has marked nothing they step through the last
// compile's messages.
bool CMainFrame::StepToLiveMark(int direction, CCmdUI* ui) {
    auto* view = dynamic_cast<CQuillView*>(GetActiveView());
    if (!view || !m_pLiveCheck || !m_pLiveCheck->IsEnabled()) return false;
    CRichEditCtrl& edit = view->GetRichEditCtrl();
    const std::vector<std::int32_t> lines = edit.LiveMarks().Lines();
    if (lines.empty()) return false;
    if (ui) {
        ui->Enable(true);
        return true;
    }
    const std::int32_t caret = edit.LineFromChar(-1);
    std::int32_t target = direction > 0 ? lines.front() : lines.back();
    if (direction > 0) {
        const auto next = std::upper_bound(lines.begin(), lines.end(), caret);
        if (next != lines.end()) target = *next;
    } else {
        const auto at = std::lower_bound(lines.begin(), lines.end(), caret);
        if (at != lines.begin()) target = *(at - 1);
    }
    view->GoToLine(target);
    SetMessageText(edit.LiveMarks().MessageAt(target));
    return true;
}

void CMainFrame::OnViewLiveCheck() {
    if (!m_pLiveCheck) return;
    m_pLiveCheck->SetEnabled(!m_pLiveCheck->IsEnabled());
    if (IProfileStore* store = ProfileStore())
        store->WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("LiveCheck"),
                               m_pLiveCheck->IsEnabled() ? 1 : 0);
}

void CMainFrame::OnUpdateViewLiveCheck(CCmdUI* ui) {
    ui->Enable(m_pLiveCheck != nullptr);
    ui->SetCheck(m_pLiveCheck && m_pLiveCheck->IsEnabled() ? 1 : 0);
}

bool CMainFrame::CanReplaceDocument() {
    if (!m_pDebug) return true;
    if (!m_pDebug->AskToEndSession(QString::fromUtf8(CDebugCommands::kOpenQuestion))) return false;
    m_pDebug->SaveBreakpoints();
    return true;
}

void CMainFrame::OnDocumentReplaced() {
    auto* doc = dynamic_cast<CQuillDoc*>(GetActiveDocument());
    if (m_pDebug) m_pDebug->DocumentOpened(doc ? doc->GetPathName() : QString());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_pDebug && !IsDestroyed() &&
        !m_pDebug->AskToEndSession(QString::fromUtf8(CDebugCommands::kCloseQuestion))) {
        event->ignore();
        return;
    }
    CFrameWnd::closeEvent(event);
}

bool CMainFrame::OnCmdMsg(unsigned id, CCmdUI* ui) {
    if ((id == build_ids::ID_NEXT_MESSAGE || id == build_ids::ID_PREV_MESSAGE) &&
        StepToLiveMark(id == build_ids::ID_NEXT_MESSAGE ? 1 : -1, ui))
        return true;
    if (m_pBuild && m_pBuild->OnCmdMsg(id, ui)) return true;
    if (m_pDebug && m_pDebug->OnCmdMsg(id, ui)) return true;
    if (DispatchCommand(this, kFrameCommands, id, ui)) return true;
    return CFrameWnd::OnCmdMsg(id, ui);
}

void CMainFrame::OnViewOutputBar() {
    // The toggle and the menu's check mark both ask IsBarVisible, so they work from the same
    // state.
    ShowControlBar(m_wndLogBar, !IsBarVisible(m_wndLogBar), false);
}

void CMainFrame::OnUpdateViewOutputBar(CCmdUI* ui) {
    ui->SetCheck(IsBarVisible(m_wndLogBar) ? 1 : 0);
}

// A trial run: the state is read into a local object and judged against this window's bar ids, so
// nothing on screen moves. OnCreate applies the layout only after a true result. Without a store
// there is nothing to object to.
bool CMainFrame::CanRestoreBarState(const QString& profile) {
    IProfileStore* store = ProfileStore();
    if (!store) return true;
    CDockState state;
    state.LoadState(*store, profile);
    return CanRestoreDockState(state, [this](unsigned id) { return HasBarOrDockSite(id); });
}

void CMainFrame::RegisterRelayEndpoint() {
    if (m_pReceiver) return;
    m_pReceiver = std::make_unique<quill::relay::Receiver>(
        [this](const unsigned char* block, std::size_t cbData, unsigned long wParam,
               unsigned long dwData) { OnCopyData(wParam, dwData, block, cbData); },
        [this](int fd, bool watch) {
            auto it = m_notifiers.find(fd);
            if (!watch) {
                if (it != m_notifiers.end()) {
                    it->second->setEnabled(false);
                    it->second->deleteLater();
                    m_notifiers.erase(it);
                }
                return;
            }
            if (it != m_notifiers.end()) return;
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, fd] { m_pReceiver->OnReadable(fd); });
            m_notifiers.emplace(fd, notifier);
        });
    // Without an endpoint the IDE still edits; the first build tells why no output comes.
    build::g_noRelayEndpoint = !m_pReceiver->Register();
    if (m_pBuild && !build::g_noRelayEndpoint)
        m_pBuild->SetRelayEndpoint(m_pReceiver->EndpointPath());
}

void CMainFrame::OnCopyData(unsigned long wParam, unsigned long dwData, const unsigned char* block,
                            std::size_t cbData) {
    (void)wParam;
    (void)dwData;
    // With cbData 7, the bytes "abc", NUL, "xyz" give length 3; 5000 bytes without a NUL give
    // 4095. A null block gives an empty text.
    const std::size_t limit = std::min<std::size_t>(cbData, 4095);
    std::size_t length = 0;
    if (block) {
        const void* nul = std::memchr(block, 0, limit);
        length =
            nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - block) : limit;
    }
    // This constructor copies the bytes, so the text does not depend on the receiver's block
    // staying alive.
    const QByteArray text(reinterpret_cast<const char*>(block), static_cast<qsizetype>(length));
    // Without a document there is nobody to show the text to, and nobody waiting for it.
    if (m_pBuild && GetActiveView()) m_pBuild->ReceiveOutput(text);
}

void CMainFrame::OnDropFiles(const QStringList& paths) {
    // Opened one after the other once the drop itself is over (an open may ask questions).
    QTimer::singleShot(0, this, [paths] {
        for (const QString& path : paths)
            if (AfxGetApp()) AfxGetApp()->OpenDocumentFile(path);
    });
}

// Keeps the last rectangle of the plain window, so a window closed while maximised still saves the
// size to go back to. geometry() leaves out the window frame, matching the setGeometry call in
// PreCreateWindow.
void CMainFrame::RememberNormalRect() {
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        m_rcNormal = geometry();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    CFrameWnd::moveEvent(event);
    RememberNormalRect();
    // Run and debugger terminals open on the screen the IDE is on.
    if (const QScreen* where = screen()) SetTerminalScreen(where->availableGeometry());
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    CFrameWnd::resizeEvent(event);
    RememberNormalRect();
}

void CMainFrame::showEvent(QShowEvent* event) {
    CFrameWnd::showEvent(event);
    if (const QScreen* where = screen()) SetTerminalScreen(where->availableGeometry());
    if (m_bShownOnce) return;
    m_bShownOnce = true;
    m_wndLogBar->ApplySize();
}

void CMainFrame::ActivateFrame() {
    switch (m_nCmdShow) {
    case SW_SHOWMAXIMIZED:
        setWindowState(Qt::WindowMaximized);
        break;
    case SW_SHOWMINIMIZED:
    case 6: // minimise
    case 7: // minimised, not active
        setWindowState(Qt::WindowMinimized);
        break;
    default:
        break;
    }
    // The editor has the keyboard from the first moment, before anything else could take it.
    if (CView* view = GetActiveView()) view->GetWidget()->setFocus();
    show();
}

void CMainFrame::changeEvent(QEvent* event) {
    CFrameWnd::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || m_bActivatedOnce) return;
    // A floating bar restored before the frame appeared was mapped first, so the window
    // manager put the frame over it; raised once the frame is up, it stays above its owner.
    m_bActivatedOnce = true;
    for (const auto& [id, bar] : ControlBars())
        if (auto* dock = qobject_cast<QDockWidget*>(bar);
            dock && dock->isFloating() && !dock->isHidden())
            dock->raise();
}

void CMainFrame::SaveLayout() {
    m_bLayoutSaved = true;
    IProfileStore* store = ProfileStore();
    if (!store) return;
    const QString profile = QString::fromLatin1(kBarStateProfile);
    m_wndLogBar->SaveState(*store, profile);
    if (m_pDebug) m_pDebug->SavePaneSizes(*store, profile);
    SaveBarState(profile);
    int showCmd = SW_SHOWNORMAL;
    if (windowState() & Qt::WindowMinimized)
        showCmd = SW_SHOWMINIMIZED;
    else if (windowState() & Qt::WindowMaximized)
        showCmd = SW_SHOWMAXIMIZED;
    QScreen* screen = PlacementScreen();
    SaveFramePlacement(*store, showCmd, m_rcNormal, screen ? screen->availableGeometry() : QRect());
    if (auto* app = AfxGetApp()) app->FlushProfile();
}

bool CMainFrame::DestroyWindow() {
    if (IsDestroyed()) return false;
    if (m_pDebug) {
        m_pDebug->SaveBreakpoints();
        m_pDebug->EndSession(); // no adapter outlives the window
    }
    SaveLayout();
    m_pBuild.reset(); // stops and joins its worker threads
    return CFrameWnd::DestroyWindow();
}
