#pragma once
// The frame window of the single-document scheme: a main window that hosts the view's
// widget, owns one action per command (menu items and toolbar buttons share it), routes
// commands view -> document -> frame -> application, keeps the actions up to date when a
// menu opens and when the application goes idle, shows command prompts in the status bar
// and hands dropped files on.

#include "platform/cmd_target.h"
#include "platform/dock_state.h"
#include "platform/status_panes.h"

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <map>

class CDocument;
class CView;
class CStatusBar;
class IProfileStore;
class QMenu;

// The application's command target, asked last (set by the application object).
CCmdTarget*& AfxAppCommandTarget();

class CFrameWnd : public QMainWindow, public CCmdTarget, public IStatusPanes {
    Q_OBJECT
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the frame around `view`: PreCreateWindow, then OnCreate. False when either
    // fails; the caller then destroys the frame.
    virtual bool LoadFrame(CDocument* document, CView* view);
    virtual bool PreCreateWindow() { return true; }
    // Hosts the view's widget; returns 0, or -1 on failure.
    virtual int OnCreate();
    // Asked before the document is replaced by another (Open, New, a recent file, a drop);
    // false keeps it.
    virtual bool CanReplaceDocument() { return true; }
    // The document has been opened or created anew (also the first one).
    virtual void OnDocumentReplaced() {}
    // Saves what the frame keeps across runs, then goes away (deleted from the event loop).
    virtual bool DestroyWindow();
    bool IsDestroyed() const { return m_bDestroyed; }

    CView* GetActiveView() const { return m_pView; }
    CDocument* GetActiveDocument() const { return m_pDocument; }

    // Commands. Every command has one action, created here on first use.
    QAction* CommandAction(unsigned id);
    QAction* AddCommand(unsigned id, const QString& text, const QString& prompt,
                        const QString& tooltip, const QList<QKeySequence>& keys);
    unsigned CommandIdOf(const QAction* action) const;
    // Routes a command (ui == nullptr) or its update; false when no target handles it.
    bool RouteCmdMsg(unsigned id, CCmdUI* ui);
    // Runs a command as a menu item, button or accelerator does: only when enabled.
    void OnCommand(unsigned id);
    // Brings every action of `menu` up to date (run when the menu opens).
    virtual void OnInitMenuPopup(QMenu* menu);
    // Brings every action up to date; the application runs this when it goes idle.
    virtual void OnIdleUpdateCmdUI();
    void UpdateAction(unsigned id, QAction* action);

    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

    // Control bars, by ID. The toggles ID_VIEW_TOOLBAR / ID_VIEW_STATUS_BAR use the bar
    // of the same ID.
    void RegisterControlBar(unsigned id, QWidget* bar);
    QWidget* GetControlBar(unsigned id) const;
    const std::map<unsigned, QWidget*>& ControlBars() const { return m_bars; }
    void ShowControlBar(QWidget* bar, bool show, bool delay = false);
    bool IsBarVisible(const QWidget* bar) const;
    // True for the frame's bars and its four docking sites.
    bool HasBarOrDockSite(unsigned id) const;

    // Docking layout of all bars: taken from the window, applied to it, and kept in the
    // settings store under a profile name.
    CDockState GetDockState() const;
    void SetDockState(const CDockState& state);
    void SaveBarState(const QString& profile);
    void LoadBarState(const QString& profile);

    // Status bar: the idle prompt and pane texts.
    void SetStatusBar(CStatusBar* statusBar) { m_pStatusBar = statusBar; }
    void SetIdlePrompt(const QString& prompt) { m_strIdlePrompt = prompt; }
    void SetMessageText(const QString& text);
    // A state that stands in the prompt pane in place of the idle prompt until it is
    // cleared (empty): what is under way, shown again after every menu prompt.
    void SetBusyPrompt(const QString& prompt);
    void SetPaneText(int index, const QString& text) override;
    QString GetPaneText(int index) const;

    // Files dropped on the window (also on the view) are handed to OnDropFiles.
    void DragAcceptFiles(bool accept = true);
    virtual void OnDropFiles(const QStringList& paths);

    // Where the frame keeps its settings; null means nothing is saved.
    virtual IProfileStore* ProfileStore() const { return nullptr; }

    // Updates the title from the document: "<title> - <application name>".
    void OnUpdateFrameTitle();
    void SetAppTitle(const QString& title) { m_strAppTitle = title; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void OnBarToggle(unsigned id);
    void OnUpdateBarToggle(unsigned id, CCmdUI* ui);
    void WatchMenu(QMenu* menu);
    void InstallDropFilter(QWidget* widget);

    CDocument* m_pDocument = nullptr;
    CView* m_pView = nullptr;
    CStatusBar* m_pStatusBar = nullptr;
    QString m_strIdlePrompt;
    QString m_strBusyPrompt;
    QString m_strAppTitle;

private:
    std::map<unsigned, QAction*> m_actions;
    std::map<unsigned, QWidget*> m_bars;
    QMetaObject::Connection m_idleConnection;
    bool m_bAcceptFiles = false;
    bool m_bDestroyed = false;
    bool m_bInIdle = false;
};
