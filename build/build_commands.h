#pragma once
// The build commands (Compile, Link, Run, Debug, All, Build), their update handlers, the
// receipt of the tool output and its display in the output bar. The frame owns one, hands
// it the document, the editor and the output sink, and routes the commands to it; the
// worker threads it starts never outlive it.

#include "build/build_context.h"
#include "build/core/build_workers.h"
#include "platform/cmd_target.h"
#include "platform/ui_thread_queue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CBuildCommands : public CCmdTarget, private build::BuildHost {
public:
    CBuildCommands(IBuildDocument& document, IBuildEditor& editor, IBuildOutputSink& output);
    ~CBuildCommands() override; // stops and joins the worker threads first
    CBuildCommands(const CBuildCommands&) = delete;
    CBuildCommands& operator=(const CBuildCommands&) = delete;

    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

    void OnBuildCompile();
    void OnBuildLink();
    void OnBuildRun();
    void OnBuildAll();
    void OnBuildBuild();
    // As All, but the program opens in the command-line debugger in a terminal.
    void OnBuildDebug();
    // F5 without a session: as All, but built for the debugger (the tools' debug options)
    // and handed to the debugger set by SetDebugLauncher instead of running. A program
    // that is not there yet is built in any case.
    void StartForDebugger();
    using DebugLauncher = std::function<void(const QString& program, const QString& source)>;
    void SetDebugLauncher(DebugLauncher launcher) { m_debugLauncher = std::move(launcher); }
    // Asked before a build command starts; false: it does not (a debugging session runs
    // and the user chose to keep it).
    void SetCommandGate(std::function<bool()> gate) { m_commandGate = std::move(gate); }
    void OnUpdateBuildCompile(CCmdUI* ui);
    void OnUpdateBuildLink(CCmdUI* ui);
    void OnUpdateBuildRun(CCmdUI* ui);
    void OnUpdateBuildAll(CCmdUI* ui);
    void OnUpdateBuildBuild(CCmdUI* ui);
    void OnUpdateBuildDebug(CCmdUI* ui);
    // F4 and Shift+F4: the next (previous) line the last compile's output names.
    void OnNextMessage();
    void OnPrevMessage();
    void OnUpdateMessageStep(CCmdUI* ui);

    // A double-clicked output line: when it names a source line, the editor goes there
    // (opening the file it names first, when that is not the open document) and takes the
    // focus. Returns whether it did; a file that cannot be found is said in the status bar.
    bool GoToMessage(const QString& outputLine);
    static constexpr const char* kMessageFileMissing = "找不到文件 %1，无法转到它的第 %2 行。";

    // A waiting step's output has arrived: posted to the UI thread by the thread that waited
    // for it, and shown in the output bar, replacing its text or after it as that step
    // decided when it posted (the next step may have set the flag anew by now).
    void OnBuildDone(bool replace);

    // RelayOutput arrived (on the UI thread): `text` is the tool's output up to its first
    // NUL, at most 4095 bytes. Stores it and wakes the thread waiting for it.
    void ReceiveOutput(const QByteArray& text);
    // The frame's own relay endpoint, handed to every relay it starts so that their output
    // comes back to this window and no other.
    void SetRelayEndpoint(const std::string& path);
    // The latest tool output as stored (line feeds expanded once it has been shown).
    QByteArray StoredOutput() const;

    // The document the latest compile was started for (empty before the first); its lines
    // at that moment are followed by the editor's line tracker.
    const QString& CompiledPath() const { return m_compiledPath; }
    // A document was opened: when it is the compiled file as it was compiled, the marks
    // of that compile's messages come back on its lines.
    void DocumentOpened();

    // Worker threads started and not yet ended (for tests).
    std::size_t RunningWorkers() const { return m_workers.Running(); }
    // A compile, link or build sequence is under way: the commands are disabled meanwhile.
    bool Busy() const { return m_workers.Running() > 0; }

    static constexpr const char* kCompiling = "正在编译…";
    static constexpr const char* kLinking = "正在连接…";
    // How long the worker threads wait for output and pause after the compile.
    void SetWaits(const build::BuildWaits& waits) { m_workers.SetWaits(waits); }
    build::BuildWaits Waits() const { return m_workers.Waits(); }

    static constexpr const char* kStartFailed = "启动编译器出错!";
    static constexpr const char* kNoEndpoint =
        "无法为 toolrelay 建立连接端点（运行文件夹、临时文件夹和缓存文件夹都不可用），"
        "编译和连接的输出无法显示。";
    static constexpr const char* kRebuildQuestion = "源程序已经被修改，你想要重新编译吗？";

private:
    // BuildHost: what the worker threads use.
    bool StartRelay(const std::string& argument, const std::string& directory, bool shown) override;
    std::string OutputSnapshot() override;
    void ResetLineShift() override;
    void PostBuildDone() override;
    void WorkerEnded() override;

    QString DocumentPath() const;
    void UpdateWhenDocumentHasPath(CCmdUI* ui);
    void RunProgram(const QString& path);
    void SetRunSource(const QString& path);
    // What the build sequence's run step starts.
    enum class AfterBuild { Run = 0, TerminalDebugger = 1, DebugSession = 2 };
    // All, Debug and F5: build first when the rules say so, then run or debug.
    void BuildThenStart(AfterBuild after);
    void LaunchDebugSession(const std::string& program, const std::string& directory);
    bool PassGate();
    bool StartDebugger(const std::string& program, const std::string& directory);
    void StartSequence(const QString& path, bool runAfterBuild, bool debugInfo = false);
    void SayWhenNoEndpoint();
    void CompileStarted(const QString& path);
    void MarkMessages(const QString& output);
    // Goes to line `line` (from 0) of the file a message names (empty: the open document).
    bool GoToMessageIn(const QString& named, int line);
    // Where a message's file is: the open document, another file, or not to be found.
    struct MessageTarget {
        enum class Kind { OpenDocument, OtherFile, Missing } kind;
        QString path; // of the other file
    };
    MessageTarget TargetOf(const QString& named) const;
    void StepToMessage(int direction);

    // The error and warning lines of the output bar, in output order.
    struct OutputMessage {
        int compiledLine;
        bool error;
        QString text;
        int outputLine;
        QString file; // as the message names it
    };
    std::vector<OutputMessage> m_messages;
    int m_currentMessage = -1; // the one F4 went to last, -1: none yet
    bool m_endpointNoticeShown = false;

    IBuildDocument& m_document;
    IBuildEditor& m_editor;
    IBuildOutputSink& m_output;
    // Relay output: written on the UI thread, read by the build sequence.
    mutable std::mutex m_outputMutex; // guards m_strOutput
    QByteArray m_strOutput;
    // The source of the program the next run starts: its encoding sets the run's code
    // page. Set on the UI thread, read by the build sequence's run step.
    std::mutex m_runSourceMutex;
    std::string m_runSource;
    std::string m_relayEndpoint; // guarded by m_runSourceMutex as well
    QString m_compiledPath;
    QDateTime m_compiledStamp; // the compiled file's time as the compile started
    // What the build sequence's run step starts (set on the UI thread before the sequence
    // starts, read by it).
    std::atomic<AfterBuild> m_afterBuild{AfterBuild::Run};
    DebugLauncher m_debugLauncher;
    std::function<bool()> m_commandGate;
    // What the worker threads hand to the view's thread; it goes away only after they have
    // been joined, and tasks still queued then are dropped with it.
    CUiThreadQueue m_uiQueue;
    build::BuildWorkers m_workers{*this};
};
