#pragma once
// The debugger's commands (F5, F10, F11, Shift+F11, Ctrl+F10, F9 …) and the one session
// they drive: the adapter as a child process, the editor's breakpoints and current line,
// the panes read anew at every stop, and the output bar's word on the program's end. The
// frame owns one, hands it the editor and the output, and routes the commands to it.

#include "debugger/core/debug_session.h"
#include "debugger/debug_context.h"
#include "debugger/debug_pane.h"
#include "platform/cmd_target.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class CDapProcess;
class CFrameWnd;
class CRegisterPane;
class CFlagsPane;
class CMemoryPane;
class CStackPane;
class CVariablesPane;
class CScreenPane;
class CConsolePane;
class IProfileStore;
class QPoint;

class CDebugCommands : public QObject,
                       public CCmdTarget,
                       private dbg::ISessionListener,
                       private IDebugRequests {
    Q_OBJECT
public:
    CDebugCommands(IDebugEditor& editor, IDebugOutput& output);
    ~CDebugCommands() override; // ends the session and the adapter

    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

    void OnDebugGo();
    void OnDebugStepOver();
    void OnDebugStepInto();
    void OnDebugStepOut();
    void OnDebugRunToCursor();
    void OnDebugToggleBreakpoint();
    void OnDebugClearBreakpoints();
    void OnDebugRestart();
    void OnDebugStop();
    void OnUpdateDebugGo(CCmdUI* ui);
    void OnUpdateWhenStopped(CCmdUI* ui);
    void OnUpdateDebugToggleBreakpoint(CCmdUI* ui);
    void OnUpdateDebugClearBreakpoints(CCmdUI* ui);
    void OnUpdateWhenActive(CCmdUI* ui);

    // The panes, as bars of `frame` (before its layout is restored), and their sizes.
    bool CreatePanes(CFrameWnd& frame);
    void LoadPaneSizes(IProfileStore& store, const QString& profile);
    void SavePaneSizes(IProfileStore& store, const QString& profile) const;

    // How F5 builds: `start` starts the build for the debugger (which calls Launch when
    // the program is there), `busy` tells whether a build is under way.
    void SetBuildHooks(std::function<void()> start, std::function<bool()> busy);
    // Starts a session on `program` built from `source`.
    void Launch(const QString& program, const QString& source);
    // The adapter to start; by default "debug --dap" from the IDE's folder.
    void SetAdapterCommand(const QString& program, const QStringList& arguments);

    // The editor's breakpoints: a click in the margin changed them, the document changed
    // (its path's breakpoints come from the settings store), or they are to be kept now.
    void OnBreakpointsEdited();
    void DocumentOpened(const QString& path);
    void SaveBreakpoints();
    void OnHover(const QString& word, const QPoint& globalPos);

    bool SessionActive() const { return m_session && m_session->Active(); }
    dbg::SessionState State() const;
    // While a session runs: asks `question` (Yes/No) and ends the session on Yes. True when
    // no session runs any more.
    bool AskToEndSession(const QString& question);
    // Ends the session and waits until the adapter has gone.
    void EndSession();

    // What tests and the benchmark look at.
    CRegisterPane* Registers() const { return m_pRegisters; }
    CFlagsPane* Flags() const { return m_pFlags; }
    CMemoryPane* Memory() const { return m_pMemory; }
    CStackPane* Stack() const { return m_pStack; }
    CVariablesPane* Variables() const { return m_pVariables; }
    CScreenPane* Screen() const { return m_pScreen; }
    CConsolePane* Console() const { return m_pConsole; }
    QList<CDebugPane*> Panes() const;
    // Stopped and every pane's answers are in.
    bool PanesUpToDate() const;
    qint64 AdapterProcessId() const;
    int CurrentLine() const { return m_currentLine; }

    static constexpr const char* kEndQuestion = "正在调试程序。要停止调试吗？";
    static constexpr const char* kCloseQuestion = "正在调试程序。要停止调试并退出吗？";
    static constexpr const char* kOpenQuestion = "正在调试程序。要停止调试并打开另一个文件吗？";
    static constexpr const char* kEditedNote = "源程序已修改，与正在调试的程序不再一致";
    static constexpr const char* kGarbled = "调试器的回答无法读懂，调试已结束。";
    static constexpr int kGoodbyeMs = 2000; // how long Shift+F5 waits for the adapter

signals:
    void StateChanged();
    void ProgramStopped();

private:
    // dbg::ISessionListener
    void OnStateChanged(dbg::SessionState state) override;
    void OnStopped(const dbg::StopInfo& stop) override;
    void OnOutput(const std::string& category, const std::string& text) override;
    void OnExited(int exitCode) override;
    void OnBreakpointsAnswered(const std::string& path,
                               const std::vector<dbg::BreakpointAnswer>& answers) override;
    void OnStartFailed(const std::string& message) override;
    void OnCloseAdapter() override;
    void OnInvalidated() override;

    // IDebugRequests
    bool Request(const char* command, dbg::Json arguments,
                 dbg::DapClient::ResponseHandler handler) override;
    bool Stopped() const override;
    int FrameId() const override;
    void RefreshAfterEdit() override;

    // Every pane reads its data; `newStop` after the program moved.
    void RefreshPanes(bool newStop);
    void AdapterEnded();
    void ShowState();
    bool SameFile(const std::string& a, const QString& b) const;

    IDebugEditor& m_editor;
    IDebugOutput& m_output;
    std::function<void()> m_startBuild;
    std::function<bool()> m_buildBusy;
    QString m_adapterProgram;
    QStringList m_adapterArguments;

    std::unique_ptr<CDapProcess> m_pProcess;
    std::unique_ptr<dbg::DapClient> m_pClient;
    std::unique_ptr<dbg::DebugSession> m_session;
    QString m_sourcePath; // of the program being debugged
    QString m_openedPath; // whose breakpoints the editor shows
    std::uint64_t m_changesAtStart = 0;
    int m_currentLine = 0;
    bool m_bShownPanes = false;

    // The panes belong to the frame, which outlives this.
    CRegisterPane* m_pRegisters = nullptr;
    CFlagsPane* m_pFlags = nullptr;
    CMemoryPane* m_pMemory = nullptr;
    CStackPane* m_pStack = nullptr;
    CVariablesPane* m_pVariables = nullptr;
    CScreenPane* m_pScreen = nullptr;
    CConsolePane* m_pConsole = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};
