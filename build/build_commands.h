#pragma once
// The view's five build commands (Compile, Link, Run, All, Build), their update handlers,
// the receipt of the tool output and its display in the output bar. The view owns one and
// routes its commands to it; the worker threads it starts never outlive it.

#include "build/core/build_workers.h"
#include "build/ui_thread_queue.h"
#include "platform/cmd_target.h"

#include <QString>
#include <memory>

class CQuillView;
class CQuillDoc;
class CLogEdit;

class CBuildCommands : public CCmdTarget, private build::BuildHost {
public:
    explicit CBuildCommands(CQuillView* view);
    ~CBuildCommands() override; // stops and joins the worker threads first
    CBuildCommands(const CBuildCommands&) = delete;
    CBuildCommands& operator=(const CBuildCommands&) = delete;

    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

    void OnBuildCompile();
    void OnBuildLink();
    void OnBuildRun();
    void OnBuildAll();
    void OnBuildBuild();
    void OnUpdateBuildCompile(CCmdUI* ui);
    void OnUpdateBuildLink(CCmdUI* ui);
    void OnUpdateBuildRun(CCmdUI* ui);
    void OnUpdateBuildAll(CCmdUI* ui);
    void OnUpdateBuildBuild(CCmdUI* ui);

    // WM_BUILD_DONE: shows the view's latest output in the output bar. Returns 0.
    long OnBuildDone(unsigned long wParam = 0, long lParam = 0);

    // Worker threads started and not yet ended (for tests).
    std::size_t RunningWorkers() const { return m_workers.Running(); }

    static constexpr const char* kStartFailed = "启动编译器出错!";
    static constexpr const char* kRebuildQuestion = "源程序已经被修改，你想要重新编译吗？";

private:
    // BuildHost: what the worker threads use.
    bool StartRelay(const std::string& argument, const std::string& directory, bool shown) override;
    std::string OutputSnapshot() override;
    void ResetLineShift() override;
    void PostBuildDone() override;

    CQuillDoc* Document() const;
    QString DocumentPath() const;
    void UpdateWhenDocumentHasPath(CCmdUI* ui);
    void RunProgram(const QString& path);
    void StartSequence(const QString& path, bool runAfterBuild);

    CQuillView* m_view;
    // What the worker threads hand to the view's thread; it goes away only after they have
    // been joined, and tasks still queued then are dropped with it.
    CUiThreadQueue m_uiQueue;
    build::BuildWorkers m_workers{*this};
};

// The output bar's edit control of the main window that hosts `view`, or null.
CLogEdit* OutputEditFor(CQuillView* view);
