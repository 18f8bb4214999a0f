#pragma once
// The rich-edit layer: the editor widget, QScintilla underneath, seen through the
// operations a rich-edit control offers (selection, lines, streaming, undo, paste, change
// notification with its mask, repaint switch, find). Text is UTF-8 with a single CR line
// break, so one byte is one position; lines are source lines, also with word wrap on.
// Styling is no edit: it never enters the undo history and raises no change notification.

#include "platform/core/charformat.h"
#include "platform/core/color_pass_control.h"
#include "platform/rich_edit_debug_marks.h"
#include "platform/rich_edit_error_marks.h"
#include "platform/rich_edit_line_tracker.h"
#include "platform/rich_edit_live_marks.h"

#include <QAccessible>
#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <cstdint>
#include <functional>
#include <vector>

class QKeyEvent;

// What the widget reports back to its owner (the view).
class IRichEditSink {
public:
    virtual ~IRichEditSink() = default;
    virtual void OnChange() {}                                 // after every change of the text
    virtual void PreKeyDown(QKeyEvent* event) { (void)event; } // before a key is processed
    virtual void OnChar(int ch) { (void)ch; }                  // after Enter (13) was processed
    virtual void OnKeyDone() {}     // after a key (and what Enter adds) was processed
    virtual void OnLButtonDown() {} // after the widget handled a left click
    virtual void OnRButtonDown(const QPoint& globalPos) { (void)globalPos; } // instead of it
    virtual void OnCaretMoved() {} // the caret or the selection moved, whatever moved it
};

// Find flags.
constexpr unsigned FR_DOWN = 1;
constexpr unsigned FR_WHOLEWORD = 2;
constexpr unsigned FR_MATCHCASE = 4;

class CRichEditCtrl : public QsciScintilla,
                      public IColorPassControl,
                      private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    explicit CRichEditCtrl(QWidget* parent = nullptr);
    ~CRichEditCtrl() override;

    void SetSink(IRichEditSink* sink) { m_pSink = sink; }

    // Selection as positions [start, end); start 0 with end -1 is the whole text, and an
    // end beyond the text is the end of the text.
    void GetSel(std::int32_t& start, std::int32_t& end) const;
    void SetSel(std::int32_t start, std::int32_t end) override;
    // Selection without scrolling the caret into view (for formatting passes).
    void SetSelQuiet(std::int32_t start, std::int32_t end);
    // The selection's two ends as they are, the caret either before or after the anchor,
    // and putting them back so, without scrolling.
    void GetAnchorAndCaret(std::int32_t& anchor, std::int32_t& caret) const;
    void SetAnchorAndCaret(std::int32_t anchor, std::int32_t caret);

    std::int32_t GetTextLength() const override;
    std::int32_t GetLineCount() const;
    std::int32_t LineFromChar(std::int32_t pos) const;    // -1: the caret's line
    std::int32_t LineIndex(std::int32_t line = -1) const; // -1: the caret's line
    std::int32_t
    LineLength(std::int32_t line = -1) const; // without the line break; -1: the caret's line
    // The source line shown at the top, and scrolling so that `line` is shown there (with
    // word wrap, the first row of that line).
    std::int32_t GetFirstVisibleLine() const;
    void SetFirstVisibleLine(std::int32_t line);
    // Characters (not bytes) from the start of the position's line up to it.
    std::int32_t ColumnOf(std::int32_t pos) const;
    QByteArray GetTextRange(std::int32_t start, std::int32_t end) const;
    QByteArray GetSelText() const;

    // Replaces the selection and leaves the caret after the new text; one undo step.
    void ReplaceSel(const QByteArray& text);
    // Replaces the whole text; the undo history starts afresh, the caret is at 0 and the
    // line tracker forgets its marks.
    void SetWindowText(const QByteArray& text);
    void StreamIn(const QByteArray& text) { SetWindowText(text); }
    QByteArray StreamOut() const;

    // Replaces every match of `what` from `start` to the end of the text by `with` (a match
    // inside an inserted replacement is not searched again): one undo step and one change
    // notification; the caret ends after the last replacement. Returns how many were made.
    int ReplaceAll(std::uint32_t flags, std::int32_t start, const QByteArray& what,
                   const QByteArray& with);
    // The span of the text that edits touched since the last call, as it stands now; false
    // when nothing was edited.
    bool TakeChangedRange(std::int32_t& start, std::int32_t& end);

    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    void Paste();
    void Cut();
    void Copy();
    bool CanPaste() const;
    void BeginUndoStep();
    void EndUndoStep();

    // Character formats become Scintilla styles: each distinct format gets a style.
    void SetDefaultCharFormat(const CHARFORMAT& format);
    const CHARFORMAT& GetDefaultCharFormat() const { return m_styles.front(); }
    // The format of the character at a position (full mask).
    CHARFORMAT GetCharFormatAt(std::int32_t pos) const;
    void SetSelectionCharFormat(const CHARFORMAT& format);
    void SetWordWrap(bool on);
    // After the text or the wrap mode changed: a large text is wrapped as its lines come
    // into view, a small one whole in idle time (rich_edit_lazy_wrap.cpp).
    void FollowTextSizeForWrapping();
    void IdleTimerFound(QTimer* timer); // Scintilla's timer for its idle work

    // White paper, black text, light margins and selection, whatever the desktop's palette
    // (rich_edit_colours.cpp); put back whenever the palette changes.
    void PaintOwnColours();

    // Line numbers in the left margin (rich_edit_margins.cpp); off until switched on.
    void ShowLineNumbers(bool on);
    bool LineNumbersShown() const { return m_bLineNumbers; }
    std::int32_t LineNumberMarginWidth() const;
    // Scrolls so that `line` shows with `rowsAbove` rows above it, or as far as the top
    // of the text allows.
    void ScrollLineToRow(std::int32_t line, int rowsAbove);
    // How far the view is scrolled (rows down, pixels across), to put it back later.
    struct ScrollPosition {
        long firstRow = 0;
        long xOffset = 0;
    };
    ScrollPosition GetScrollPosition() const;
    void SetScrollPosition(const ScrollPosition& position);

    // What the colouring passes need (IColorPassControl).
    std::int32_t GetTextRange(std::int32_t start, std::int32_t end, char* buffer,
                              std::int32_t capacity) const override;
    void ApplyCharFormat(std::int32_t start, std::int32_t end, const CHARFORMAT& format) override;
    // Styling never enters the undo history; a pass's suspension brackets its styling,
    // which is gathered and handed to Scintilla in one go.
    void SuspendUndo() override { BeginStyleBatch(); }
    void ResumeUndo() override { EndStyleBatch(); }
    std::uint32_t GetEventMask() const override { return m_eventMask; }
    void SetEventMask(std::uint32_t mask) override { m_eventMask = mask; }
    void SetRedraw(bool on) override;
    void RedrawNow() override;
    std::int32_t CaretLineIndex() const override { return LineIndex(-1); }
    std::int32_t CaretLineLength() const override { return LineLength(-1); }

    void BeginStyleBatch();
    void EndStyleBatch();

    // Finds `what` in [start, end) with FR_MATCHCASE / FR_WHOLEWORD; returns the start
    // of the match and its end in *matchEnd, or -1.
    std::int32_t FindText(std::uint32_t flags, std::int32_t start, std::int32_t end,
                          const QByteArray& what, std::int32_t* matchEnd) const;
    // The last match that ends at or before `from` and starts at or after `to` (to <= from).
    std::int32_t FindTextBackward(std::uint32_t flags, std::int32_t from, std::int32_t to,
                                  const QByteArray& what, std::int32_t* matchEnd) const;

    // The program-wide insert/overwrite toggle: set at start, flipped by every Insert press.
    static bool InsertToggleState();

    // Follows the lines of the compiled text through later edits.
    CLineTracker& LineTracker() { return m_lineTracker; }
    const CLineTracker& LineTracker() const { return m_lineTracker; }
    // The marks of the last compile's errors and warnings; they follow the tracker.
    CErrorMarks& ErrorMarks() { return m_errorMarks; }
    const CErrorMarks& ErrorMarks() const { return m_errorMarks; }

    // The marks of the check made while typing; their messages show as tooltips.
    CLiveMarks& LiveMarks() { return m_liveMarks; }
    const CLiveMarks& LiveMarks() const { return m_liveMarks; }

    // The debugger's breakpoints and current line (rich_edit_debug_marks.cpp).
    CDebugMarks& DebugMarks() { return m_debugMarks; }
    const CDebugMarks& DebugMarks() const { return m_debugMarks; }
    // While on, resting the mouse on a word raises WordHovered.
    void SetHoverReports(bool on);
    // Changes of the text so far (every insertion or deletion counts one).
    std::uint64_t ChangeCount() const { return m_changeCount; }

    // Completion (rich_edit_completion.cpp): Scintilla's own list under the caret offers
    // `words` for the `typed` characters before it (matched without regard to case); Enter
    // or Tab takes the chosen entry, Esc closes the list. Beside the list a line of help
    // tells about the chosen entry, as `help` gives it (nothing shown for an empty text).
    void ShowCompletion(int typed, const QStringList& words);
    bool CompletionActive() const;
    void CancelCompletion();
    void SetCompletionHelp(std::function<QString(const QString& word)> help);
    // The help line beside the list, and whether it shows; for checks.
    QString CompletionHelpShown() const;
    QLabel* CompletionHelpLabel() const { return m_pCompletionHelp; }

    // Brackets an edit: changes inside it raise one change notification at its end.
    void BeginEdit() { ++m_editDepth; }
    void EndEdit();

signals:
    // A click in the breakpoint margin has toggled the breakpoint on `line` (from 0).
    void BreakpointToggled(int line, bool on);
    // The mouse rests on `word` (at `globalPos`), or has left it (HoverEnded).
    void WordHovered(const QString& word, const QPoint& globalPos);
    void HoverEnded();
    // The text has changed (raised with the view's change notification).
    void TextEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override; // the live marks' tooltips
    void changeEvent(QEvent* event) override;

private:
    void OnModified(int position, int type, const char* text, int length, int linesAdded, int line,
                    int foldNow, int foldPrev, int token, int annotationLines);
    void FireChange();
    void NoteChange(int type, std::int32_t position, std::int32_t length);
    // Runs a many-edit operation with wrapping off: with it on, each edit costs Scintilla a
    // walk over its line-layout cache, and a Replace All over a large text makes thousands.
    template <typename Edit> void WithWrapPaused(Edit edit);
    void OnUpdateUI(int updated);
    void EditDone();
    // Searches the target range [start, end), or backwards when start > end.
    std::int32_t Search(std::uint32_t flags, std::int32_t start, std::int32_t end,
                        const QByteArray& what, std::int32_t* matchEnd) const;
    void RemoveClashingKeys();

    // Assistive technology (rich_edit_accessibility.cpp): what the widget reports, and
    // which accessible it has, follow whether anything is listening.
    void accessibilityActiveChanged(bool active) override;
    void FollowAccessibility();

    IRichEditSink* m_pSink = nullptr;
    int StyleFor(const CHARFORMAT& format);
    void ApplyDirect(std::int32_t start, std::int32_t end, const CHARFORMAT& format);
    void FlushStyles();

    // Styles gathered during a pass: positions m_batchStart onwards.
    int m_batchDepth = 0;
    std::int32_t m_batchStart = 0;
    std::vector<unsigned char> m_batch;
    void DefineStyle(int style, const CHARFORMAT& format);
    void StyleLineNumbers(const CHARFORMAT& format);
    void FitLineNumberMargin(); // after the line count or the font changed

    bool m_bLineNumbers = false;
    int m_lineNumberDigits = 0; // digits the margin is sized for; 0: not yet sized

    std::uint32_t m_eventMask = ENM_CHANGE;
    std::vector<CHARFORMAT> m_styles; // index: style number; 0 is the default format
    int m_editDepth = 0;
    bool m_bChangePending = false;
    bool m_bChangeQueued = false;
    bool m_bCaretNoticeQueued = false;
    CLineTracker m_lineTracker{*this};
    void FindIdleTimer();
    QPointer<QTimer> m_pIdleTimer; // Scintilla's timer for its idle work
    bool m_bIdleHeldBack = false;  // ... stopped: a large text wraps as it comes into view
    CErrorMarks m_errorMarks{*this, m_lineTracker};
    CDebugMarks m_debugMarks{*this};
    CLiveMarks m_liveMarks{*this};
    std::uint64_t m_changeCount = 0;
    std::int32_t m_changedStart = -1; // the span edits touched; -1: none since taken
    std::int32_t m_changedEnd = -1;
    void OnDwellStart(int position, int x, int y);

    void ConnectCompletion(); // from the constructor
    void OnCompletionSelectionChange(const char* selection);
    void ShowCompletionHelpFor(const QString& word);
    void HideCompletionHelp();
    std::function<QString(const QString&)> m_completionHelp;
    QLabel* m_pCompletionHelp = nullptr; // a child: goes with the widget
};
