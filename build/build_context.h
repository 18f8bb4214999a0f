#pragma once
// What the build commands reach outside build/. The frame implements these over its
// output bar, its document and its editor view and hands them in, so nothing in build/
// knows the frame, the editor's classes or the widgets they use.

#include <QString>
#include <vector>

// Where the build shows what it does: the tools' output in the output bar, and the step
// under way in the status bar.
class IBuildOutputSink {
public:
    virtual ~IBuildOutputSink() = default;
    virtual QString OutputText() const = 0;
    virtual void SetOutputText(const QString& text) = 0;
    // The step under way ("正在编译…"); empty once the build has ended.
    virtual void SetBuildState(const QString& state) = 0;
    // A message for the status bar's prompt pane.
    virtual void ShowMessage(const QString& text) = 0;
    // Highlights line `line` of the output (counted from 0) and scrolls it into view;
    // -1 takes the highlight away.
    virtual void HighlightOutputLine(int line) = 0;
};

// The source document being built.
class IBuildDocument {
public:
    virtual ~IBuildDocument() = default;
    // The file's path; empty while there is no document or it has no file yet.
    virtual QString PathName() const = 0;
    virtual bool IsModified() const = 0;
    // Saves under PathName(); false when the save failed (the user has been told).
    virtual bool Save() = 0;
    // Opened from its file and not saved since.
    virtual bool FreshlyOpened() const = 0;
    // Saved since the last build sequence started.
    virtual bool SavedSinceBuild() const = 0;
    // A build sequence starts: the saved-since-build mark is cleared and whether the
    // program runs afterwards is recorded.
    virtual void BuildStarted(bool runAfterBuild) = 0;
    // Opens another source file as the document, after the usual question about saving
    // this one; false when that was cancelled or the file could not be opened (the user
    // has been told).
    virtual bool OpenFile(const QString& path) = 0;
};

// A line the compile's output names, as the editor marks it.
struct MessageMark {
    int compiledLine; // counted from 0, in the text as it was compiled
    bool error;       // false: a warning
};

// The editor's source lines, counted from 0, as the compile step and the jump from an
// error message see them.
class IBuildEditor {
public:
    virtual ~IBuildEditor() = default;
    // Lines removed (positive) or added (negative) since the last compile.
    virtual int LineShift() const = 0;
    virtual void ResetLineShift() = 0;
    // A compile starts: every line is marked as it stands, and followed through later edits.
    virtual void MarkCompiledLines() = 0;
    // Where the line that was `compiledLine` at the last MarkCompiledLines() stands now (a
    // deleted line gives the nearest remaining one); unchanged when the text has been
    // replaced since (New, Open) or nothing was marked.
    virtual int CurrentLineOf(int compiledLine) const = 0;
    virtual int FirstVisibleLine() const = 0;
    virtual void SetFirstVisibleLine(int line) = 0;
    // Selects from the start of `fromLine` to the start of `toLine`.
    virtual void SelectLines(int fromLine, int toLine) = 0;
    // Gives the keyboard focus to the editor.
    virtual void Focus() = 0;
    // The caret's line now.
    virtual int CaretLine() const = 0;
    // Marks the lines the output names (none: clears the marks); the marks follow the
    // lines through later edits as CurrentLineOf does.
    virtual void SetMessageMarks(const std::vector<MessageMark>& marks) = 0;
};
