#pragma once
// The editor view: hosts the rich-edit widget, streams files in and out for the document,
// tracks changes (modified flag, caret-line colouring, line-shift counter), indents on
// Enter, shows the caret and insert/overwrite panes, and carries the editor's font, word
// wrap, find and replace and command-prompt commands.

#include "editor/source_codec.h"
#include "platform/rich_edit.h"
#include "platform/view.h"
#include "syntax/colorizer.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CQuillDoc;
class CFindReplaceDlg;

class CQuillView : public CView, public IRichEditSink {
public:
    CQuillView();
    ~CQuillView() override;
    CQuillView(const CQuillView&) = delete;
    CQuillView& operator=(const CQuillView&) = delete;

    QWidget* GetWidget() override;
    CRichEditCtrl& GetRichEditCtrl();
    CQuillDoc* GetDocument() const;

    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;
    void OnInitialUpdate() override;
    // Stores the word-wrap state; runs once, when the widget goes away.
    void OnDestroy();

    // Files: the whole text in or out. False with *error naming the file when the file
    // cannot be read or written, or is not text; the text is then left as it was.
    bool LoadFile(const QString& path, QString* error = nullptr);
    bool SaveFile(const QString& path, QString* error = nullptr);
    // Before a save: a file read byte for byte that now holds characters its bytes cannot
    // hold is saved only as the user chooses. False when the user cancels.
    bool ChooseEncodingForSave(const QString& path);
    // Empties the editor for a new document (saved as UTF-8).
    void SetWindowText(const QByteArray& text);

    // Colouring: the whole text (caret to 0 afterwards) and the caret's line.
    void RecolorAll();
    void RecolorCaretLine();
    void RecolorChangedLines();

    // Widget notifications.
    void OnChange() override;
    void PreKeyDown(QKeyEvent* event) override;
    void OnChar(int ch) override;
    void OnKeyDone() override;
    void OnLButtonDown() override;
    void OnRButtonDown(const QPoint& globalPos) override;
    void OnCaretMoved() override;

    // Edit commands.
    void OnEditUndo();
    void OnUpdateEditUndo(CCmdUI* ui);
    void OnEditRedo();
    void OnUpdateEditRedo(CCmdUI* ui);
    void OnEditCut();
    void OnEditCopy();
    void OnUpdateNeedSel(CCmdUI* ui);
    void OnEditPaste();
    void OnUpdateEditPaste(CCmdUI* ui);
    void OnEditFind();
    void OnEditReplace();

    // Font and word wrap.
    void OnViewFont();
    void ApplyFont(const CHARFORMAT& format); // what an OK in the font dialog does
    void OnEditAutoWrap();
    void OnUpdateEditAutoWrap(CCmdUI* ui);
    void WrapChanged();

    // Search: down from the selection's end or up from its start; at the end (or start)
    // the user is asked whether to go on from the other end.
    bool OnFindNext(const QString& text, bool searchDown, bool matchCase, bool wholeWord);
    void OnReplaceSel(const QString& text, bool searchDown, bool matchCase, bool wholeWord,
                      const QString& replacement);
    void OnReplaceAll(const QString& text, const QString& replacement, bool matchCase,
                      bool wholeWord);

    void OnViewCmdPrompt();
    void OnUpdateViewCmdPrompt(CCmdUI* ui);

    // Line numbers ("Settings", "LineNumbers"), stored as soon as they are switched.
    void OnViewLineNumbers();
    void OnUpdateViewLineNumbers(CCmdUI* ui);

    // Go to line: asks for a line, then GoToLine.
    void OnEditGoToLine();
    // Puts the caret at the start of `line` (counted from 0) and shows that line as the
    // fourth visible row, as far as the top of the text allows.
    void GoToLine(int line);
    // What the go-to-line dialog answers; tests put their own in its place.
    std::function<std::optional<int>(int lineCount, int current)> m_askLine;

    CFindReplaceDlg* FindReplaceDialog() const;

    // Completion while typing (view_completion.cpp): after two characters of a word, the
    // keywords, registers, `extraWords` and the text's own labels that start so. `help`
    // gives the help line of a word (empty: none). Set once for every view.
    static void SetCompletionSources(std::function<QString(const QString& word)> help,
                                     const QStringList& extraWords);
    // The labels the text defines: "name:" and "name PROC/DB/DW/DD/EQU/LABEL ...".
    QStringList LabelsOfText() const;

    CAsmColorizer m_colorizer;
    // Lines removed (positive) or added (negative) since the last compile; the jump from
    // an error message corrects the message's line by it.
    int m_lineShift = 0;
    bool m_bRunAfterBuild = false;
    bool m_bSavedSinceBuild = false;
    int m_nWordWrap = 1; // 0: no wrapping; otherwise lines wrap at the window's width
    SourceEncoding m_encoding = SourceEncoding::Utf8; // how the file was read, to save it alike

private:
    void CreateEdit();
    void SetPaneText(int index, const QString& text);
    // "行:%d 列:%d" of the selection's start in the caret pane.
    void ShowCaretPane();
    void ShowFindReplace(bool replace);
    void OfferCompletion(); // after a key that typed a character
    QString CompletionHelpFor(const QString& word) const;
    QString m_keyText; // what the key being processed types

    QPointer<CRichEditCtrl> m_pEdit;
    QPointer<CFindReplaceDlg> m_pFindDlg;
    bool m_bDestroyed = false;
    std::int32_t m_selBeforeKey[2] = {0, 0}; // the selection when the key went down
};
