#pragma once
// The frame's side of the debugger: the editor view's breakpoint marks and current line,
// the output bar and the status bar, as the small interfaces debugger/ asks for.

#include "debugger/debug_context.h"

#include <QString>

class CMainFrame;
class CQuillView;

class CFrameDebugContext : public IDebugEditor, public IDebugOutput {
public:
    explicit CFrameDebugContext(CMainFrame& frame) : m_frame(frame) {}

    // IDebugEditor
    QString SourcePath() const override;
    std::vector<int> BreakpointLines() const override;
    void SetBreakpointLines(const std::vector<int>& lines) override;
    void ToggleBreakpoint(int line) override;
    void SetUnverifiedLines(const std::vector<int>& lines) override;
    int CaretLine() const override;
    void ShowCurrentLine(int line) override;
    std::uint64_t ChangeCount() const override;
    void SetHoverReports(bool on) override;

    // IDebugOutput
    void AppendOutputLine(const QString& line) override;
    void SetDebugState(const QString& state) override;

private:
    CQuillView* View() const;

    CMainFrame& m_frame;
    QString m_state; // shown last, so that an unchanged state leaves the build's alone
};
