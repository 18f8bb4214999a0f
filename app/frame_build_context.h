#pragma once
// The frame's side of the build commands: the output bar, the active document and the
// editor view, as the small interfaces build/ asks for.

#include "build/build_context.h"

class CMainFrame;
class CQuillDoc;
class CQuillView;

class CFrameBuildContext : public IBuildDocument, public IBuildEditor, public IBuildOutputSink {
public:
    explicit CFrameBuildContext(CMainFrame& frame) : m_frame(frame) {}

    // IBuildDocument
    QString PathName() const override;
    bool IsModified() const override;
    bool Save() override;
    bool FreshlyOpened() const override;
    bool SavedSinceBuild() const override;
    void BuildStarted(bool runAfterBuild) override;
    bool OpenFile(const QString& path) override;

    // IBuildEditor
    int LineShift() const override;
    void ResetLineShift() override;
    void MarkCompiledLines() override;
    int CurrentLineOf(int compiledLine) const override;
    int FirstVisibleLine() const override;
    void SetFirstVisibleLine(int line) override;
    void SelectLines(int fromLine, int toLine) override;
    void Focus() override;
    int CaretLine() const override;
    void SetMessageMarks(const std::vector<MessageMark>& marks) override;

    // IBuildOutputSink
    QString OutputText() const override;
    void SetOutputText(const QString& text) override;
    void SetBuildState(const QString& state) override;
    void ShowMessage(const QString& text) override;
    void HighlightOutputLine(int line) override;

private:
    // Looked up at every call: the frame's view and document come and go with it.
    CQuillView* View() const;
    CQuillDoc* Document() const;

    CMainFrame& m_frame;
};
