#pragma once
// The IDE's main window: menus, toolbar, status bar and the output bar around the editor
// view; registers the relay endpoint ("QUILLWIN") and hands relay output to the build
// commands; keeps its placement and the bars' layout across runs.

#include "platform/frame_wnd.h"

#include <QPointer>
#include <QRect>
#include <map>
#include <memory>

class CBuildCommands;
class CDebugCommands;
class CFrameDebugContext;
class CFrameBuildContext;
class CHelpWnd;
class CLiveCheck;
class CLogBar;
class CStatusBar;
class CToolBar;
class QSocketNotifier;
namespace quill::relay {
class Receiver;
}

class CMainFrame : public CFrameWnd {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    bool PreCreateWindow() override;
    int OnCreate() override;
    bool LoadFrame(CDocument* document, CView* view) override;
    bool DestroyWindow() override;
    bool CanRestoreBarState(const QString& profile);

    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;
    void OnViewOutputBar();
    // F1: the help page of what the caret stands on, or the index.
    void OnHelpTopic();
    CHelpWnd* HelpWindow() const;
    // Completion in the editor offers the help's words and shows their pages' first lines.
    static void ConnectCompletionHelp();
    void OnUpdateViewOutputBar(CCmdUI* ui);
    // Checking as the user types ("Settings", "LiveCheck"), stored as soon as it is switched.
    void OnViewLiveCheck();
    void OnUpdateViewLiveCheck(CCmdUI* ui);
    CLiveCheck* LiveCheck() const { return m_pLiveCheck.get(); }
    // RelayOutput: the text up to its first NUL, at most 4095 bytes and never past cbData.
    void OnCopyData(unsigned long wParam, unsigned long dwData, const unsigned char* block,
                    std::size_t cbData);

    void OnInitMenuPopup(QMenu* menu) override;
    void OnIdleUpdateCmdUI() override;
    void OnDropFiles(const QStringList& paths) override;
    IProfileStore* ProfileStore() const override;

    // First showing, with the saved show state when there was one.
    void ActivateFrame();
    int m_nCmdShow = -1; // -1: the default
    // Rebuilds the File menu's recent-file entries in place of the place-holder.
    void UpdateRecentFileMenu();
    QMenu* FileMenu() const { return m_pFileMenu; }
    const QRect& NormalRect() const { return m_rcNormal; }

    static constexpr const char* kBarStateProfile = "LogBarState";

    // The build commands of this window's document (null once the window is destroyed).
    CBuildCommands* BuildCommands() const { return m_pBuild.get(); }
    // The debugger's commands, session and panes (null once the window is destroyed).
    CDebugCommands* DebugCommands() const { return m_pDebug.get(); }
    bool CanReplaceDocument() override;
    void OnDocumentReplaced() override;

    CLogBar* m_wndLogBar;
    CStatusBar* m_wndStatusBar;
    CToolBar* m_wndToolBar;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateCommands();
    void BuildMenuBar();
    void RegisterRelayEndpoint();
    void SaveLayout();
    void RememberNormalRect();

    // What the build commands see of this window, and the commands; they go first, so
    // that their worker threads are joined while the view and the document still exist.
    std::unique_ptr<CFrameBuildContext> m_pBuildContext;
    std::unique_ptr<CBuildCommands> m_pBuild;
    std::unique_ptr<CFrameDebugContext> m_pDebugContext;
    std::unique_ptr<CDebugCommands> m_pDebug;
    void ConnectDebugger();
    std::unique_ptr<CLiveCheck> m_pLiveCheck;
    void StartLiveCheck();
    bool StepToLiveMark(int direction, CCmdUI* ui);
    std::unique_ptr<quill::relay::Receiver> m_pReceiver;
    std::map<int, QSocketNotifier*> m_notifiers;
    QPointer<CHelpWnd> m_pHelpWnd;
    QMenu* m_pFileMenu = nullptr;
    QAction* m_pRecentPlaceholder = nullptr;
    QList<QAction*> m_recentActions;
    QRect m_rcNormal;
    bool m_bLayoutSaved = false;
    bool m_bShownOnce = false;
    bool m_bActivatedOnce = false;
    qint64 m_lastLockPoll = 0;
};
