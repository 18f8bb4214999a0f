#include "editor/quill_view.h"

#include "editor/editor_ids.h"
#include "editor/file_save.h"
#include "editor/find_replace_dlg.h"
#include "editor/quill_doc.h"
#include "editor/save_encoding_question.h"
#include "platform/status_panes.h"
#include "platform/system_error_text.h"
#include "syntax/color_passes.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <cerrno>
#include <cstring>
#include <optional>

using namespace editor_ids;

namespace {
// OnCmdMsg hands this table to DispatchCommand both to run a command and, with a CCmdUI, to ask
// for its state. A new command of the view needs a row here.
const CommandEntry<CQuillView> kViewCommands[] = {
    {ID_EDIT_UNDO, &CQuillView::OnEditUndo, &CQuillView::OnUpdateEditUndo},
    {ID_EDIT_REDO, &CQuillView::OnEditRedo, &CQuillView::OnUpdateEditRedo},
    {ID_EDIT_CUT, &CQuillView::OnEditCut, &CQuillView::OnUpdateNeedSel},
    {ID_EDIT_COPY, &CQuillView::OnEditCopy, &CQuillView::OnUpdateNeedSel},
    {ID_EDIT_PASTE, &CQuillView::OnEditPaste, &CQuillView::OnUpdateEditPaste},
    {ID_EDIT_FIND, &CQuillView::OnEditFind, nullptr},
    {ID_EDIT_REPLACE, &CQuillView::OnEditReplace, nullptr},
    {ID_EDIT_AUTOWRAP, &CQuillView::OnEditAutoWrap, &CQuillView::OnUpdateEditAutoWrap},
    {ID_VIEW_FONT, &CQuillView::OnViewFont, nullptr},
    {ID_VIEW_CMDPROMPT, &CQuillView::OnViewCmdPrompt, &CQuillView::OnUpdateViewCmdPrompt},
    {ID_VIEW_LINENUMBERS, &CQuillView::OnViewLineNumbers, &CQuillView::OnUpdateViewLineNumbers},
    {ID_EDIT_GOTOLINE, &CQuillView::OnEditGoToLine, nullptr},
};

// Status-bar panes the view writes.
constexpr int kCaretPane = 1;
constexpr int kInsertPane = 3;
} // namespace

CQuillView::CQuillView() = default;

CQuillView::~CQuillView() {
    // Runs while the widget may still exist. The sink is then detached before the widget is
    // deleted, since a notice sent during its destruction would reach a view that is itself half
    // gone. Both pointers are QPointers, so a widget Qt has already deleted reads as null here.
    OnDestroy();
    delete m_pFindDlg.data();
    if (CRichEditCtrl* edit = m_pEdit.data()) {
        edit->SetSink(nullptr);
        delete edit;
    }
}

CRichEditCtrl& CQuillView::GetRichEditCtrl() {
    // m_pEdit turns null when Qt deletes the widget, so the test also covers that case; CreateEdit
    // must leave m_pEdit set, as it is dereferenced at once.
    if (!m_pEdit) CreateEdit();
    return *m_pEdit;
}

QWidget* CQuillView::GetWidget() {
    return &GetRichEditCtrl();
}

CFindReplaceDlg* CQuillView::FindReplaceDialog() const {
    return m_pFindDlg.data();
}

CQuillDoc* CQuillView::GetDocument() const {
    // Null when no document is attached or it is of another class.
    return dynamic_cast<CQuillDoc*>(m_pDocument);
}

bool CQuillView::OnCmdMsg(unsigned id, CCmdUI* ui) {
    return DispatchCommand(this, kViewCommands, id, ui);
}

void CQuillView::SetPaneText(int index, const QString& text) {
    // Passes m_pEdit as it is, so that writing a pane does not create the widget; where no panes
    // are found the text is dropped.
    if (IStatusPanes* panes = StatusPanesOf(m_pEdit)) panes->SetPaneText(index, text);
}

// ---- Files ----------------------------------------------------------------------------

bool CQuillView::LoadFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开文件 %1：%2").arg(path, OpenForReadingErrorText(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("读取文件 %1 时出错：%2").arg(path, SystemErrorText(EIO));
        return false;
    }
    const DecodedSource source = DecodeSourceFile(bytes);
    if (!source.ok) {
        if (error)
            *error = QStringLiteral("%1 不是文本文件（含有 NUL 字节），无法打开。").arg(path);
        return false;
    }
    GetRichEditCtrl().StreamIn(source.text);
    ShowCaretPane(); // the caret stands at the start of the new text
    m_encoding = source.encoding;
    RecolorAll();
    return true;
}

namespace {
// The reason a save failed, in the user's words.
QString SaveFailureText(const FileSaveResult& r) {
    QString reason;
    switch (r.error) {
    case ENOSPC:
        reason = QStringLiteral("磁盘空间不足");
        break;
    case EDQUOT:
        reason = QStringLiteral("超出磁盘配额");
        break;
    case EIO:
        reason = QStringLiteral("输入/输出错误");
        break;
    case EACCES:
    case EPERM:
        reason = QStringLiteral("没有权限");
        break;
    case EROFS:
        reason = QStringLiteral("文件系统是只读的");
        break;
    case ENOENT:
    case ENOTDIR:
        reason = QStringLiteral("文件夹不存在");
        break;
    // Any code without a wording of its own gets the system's text.
    default:
        reason = SystemErrorText(r.error);
        break;
    }
    const QString what =
        QStringLiteral("%1时出错：%2。").arg(QString::fromStdString(r.step), reason);
    // The ending depends on whether the old file survived. If it may not have, r.copy is the
    // user's way back to the new text, so its path is decoded from file-name bytes for display.
    if (r.fileKept) return what + QStringLiteral("文件未被改动。");
    return what + QStringLiteral("文件可能已不完整，新的内容保存在 %1。")
                      .arg(QFile::decodeName(QByteArray::fromStdString(r.copy)));
}
} // namespace

bool CQuillView::SaveFile(const QString& path, QString* error) {
    const QFileInfo info(path);
    // Gives each failure the same lead with the path, and returns false so that a caller can
    // return its result directly.
    auto fail = [&](const QString& reason) {
        if (error) *error = QStringLiteral("无法保存文件 %1：%2").arg(path, reason);
        return false;
    };
    // A file without write permission is read-only even for a user who could override it.
    const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // A superuser can write even a file of mode 0444, so isWritable alone would let it through;
    // the permission bits stop it. A path that does not exist yet skips the test.
    if (info.exists() && (!info.isWritable() || !(info.permissions() & writeBits)))
        return fail(QStringLiteral("文件是只读的"));
    // The whole file is encoded in memory before SaveFileBytes is given anything to write.
    const QByteArray bytes = EncodeSourceFile(GetRichEditCtrl().StreamOut(), m_encoding);
    const FileSaveResult r =
        SaveFileBytes(QFile::encodeName(path).toStdString(), bytes.toStdString());
    if (!r.ok) return fail(SaveFailureText(r));
    return true;
}

bool CQuillView::ChooseEncodingForSave(const QString& path) {
    // Only plain Latin1 can lead to the question. The answer is stored in m_encoding, so later
    // saves pass here without asking again: after GBK is chosen, the encoding is Latin1Gbk. Cancel
    // leaves it unchanged.
    if (m_encoding != SourceEncoding::Latin1) return true;
    const QByteArray text = GetRichEditCtrl().StreamOut();
    if (FitsSourceEncoding(text, m_encoding)) return true;
    switch (AskSaveEncoding(path, FitsLatin1WithGbk(text))) {
    case SaveEncodingAnswer::Utf8:
        m_encoding = SourceEncoding::Utf8;
        return true;
    case SaveEncodingAnswer::Gbk:
        m_encoding = SourceEncoding::Latin1Gbk;
        return true;
    case SaveEncodingAnswer::Cancel:
        return false;
    }
    // A value outside the three answers counts as a cancel.
    return false;
}

void CQuillView::SetWindowText(const QByteArray& text) {
    GetRichEditCtrl().SetWindowText(text);
    ShowCaretPane(); // the caret stands at the start of the new text
    m_encoding = SourceEncoding::Utf8;
}

// ---- Colouring ------------------------------------------------------------------------

void CQuillView::RecolorAll() {
    RecolorAllPass(m_colorizer, GetRichEditCtrl());
}

void CQuillView::RecolorCaretLine() {
    // OnChange calls this at each text change, so just one line is coloured anew; a paste can span
    // many lines and uses RecolorAll instead.
    RecolorCaretLinePass(m_colorizer, GetRichEditCtrl());
}

// An edit that reached beyond the caret's line (Replace All, the Undo of one) leaves text
// in the default format there: its whole lines are coloured again.
void CQuillView::RecolorChangedLines() {
    CRichEditCtrl& edit = GetRichEditCtrl();
    std::int32_t start = 0, end = 0;
    if (!edit.TakeChangedRange(start, end)) return;
    const std::int32_t caretLine = edit.LineFromChar(-1);
    const std::int32_t first = edit.LineFromChar(start);
    const std::int32_t last = edit.LineFromChar(end);
    if (first == caretLine && last == caretLine) return; // the caret-line pass has done it
    const std::int32_t from = edit.LineIndex(first);
    const std::int32_t to = edit.LineIndex(last) + edit.LineLength(last) + 1; // and its CR
    RecolorRangePass(m_colorizer, edit, from, to);
}

// ---- Change tracking ------------------------------------------------------------------

void CQuillView::OnChange() {
    static std::optional<int> s_lastLineCount; // one for the whole program

    CRichEditCtrl& edit = GetRichEditCtrl();
    if (m_pDocument) m_pDocument->SetModifiedFlag(true);
    // The anchor and the caret, so that the selection keeps its direction.
    std::int32_t anchor = 0, caret = 0;
    edit.GetAnchorAndCaret(anchor, caret);
    RecolorCaretLine();
    RecolorChangedLines();
    std::int32_t anchorAfter = 0, caretAfter = 0;
    edit.GetAnchorAndCaret(anchorAfter, caretAfter);
    if (anchorAfter != anchor || caretAfter != caret) edit.SetAnchorAndCaret(anchor, caret);

    const int lines = edit.GetLineCount();
    if (!s_lastLineCount) s_lastLineCount = lines;
    const int d = *s_lastLineCount - lines;
    if (d > 0) {
        ++m_lineShift;
        --*s_lastLineCount;
    } else if (d < 0) {
        --m_lineShift;
        ++*s_lastLineCount;
    }
}

// ---- Keys and mouse -------------------------------------------------------------------

void CQuillView::PreKeyDown(QKeyEvent* event) {
    m_keyText = event->text();
    GetRichEditCtrl().GetSel(m_selBeforeKey[0], m_selBeforeKey[1]);
    SetPaneText(kInsertPane, CRichEditCtrl::InsertToggleState() ? QStringLiteral("插入")
                                                                : QStringLiteral("改写"));
}

// Enter has already put the line break in: copy the blanks and tabs that start the line
// above to the new line.
void CQuillView::OnChar(int ch) {
    // 13 is the carriage return that Enter sends; other characters need no indent.
    if (ch != 13) return;
    CRichEditCtrl& edit = GetRichEditCtrl();
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    const std::int32_t line = edit.LineFromChar(start);
    if (line == 0) return;
    // The range runs up to the start of the new line and so includes the line break, which ends
    // the scan even when the line above is all blanks. For a line of two tabs and "mov", n is 2
    // and two tabs go in at the caret.
    const QByteArray above = edit.GetTextRange(edit.LineIndex(line - 1), edit.LineIndex(line));
    qsizetype n = 0;
    while (n < above.size() && (above[n] == ' ' || above[n] == '\t')) ++n;
    if (n > 0) edit.ReplaceSel(above.left(n));
}

// A key that moved the caret or the selection (arrows, typing, Enter) shows where it is now.
void CQuillView::OnKeyDone() {
    std::int32_t start = 0, end = 0;
    GetRichEditCtrl().GetSel(start, end);
    if (start != m_selBeforeKey[0] || end != m_selBeforeKey[1]) ShowCaretPane();
    OfferCompletion();
}

void CQuillView::OnLButtonDown() {
    ShowCaretPane();
}

// The widget's own notice, whatever moved the caret: an input method, undo, a replace, a
// drop, a jump to an error or a line.
void CQuillView::OnCaretMoved() {
    ShowCaretPane();
}

void CQuillView::ShowCaretPane() {
    CRichEditCtrl& edit = GetRichEditCtrl();
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    const std::int32_t line = edit.LineFromChar(start);
    // Lines are counted from 0 in the widget and from 1 on the screen, so a caret in the first
    // line shows 1.
    SetPaneText(kCaretPane, QStringLiteral("行:%1 列:%2").arg(line + 1).arg(edit.ColumnOf(start)));
}

void CQuillView::OnRButtonDown(const QPoint& globalPos) {
    (void)globalPos;
    QMenu menu(m_pEdit);
    struct Item {
        unsigned id;
        const char* text;
    };
    static const Item items[] = {
        {ID_EDIT_COPY, "复制(&C)"}, {ID_EDIT_CUT, "剪切(&X)"}, {ID_EDIT_PASTE, "粘贴(&V)"}};
    for (const Item& item : items) {
        QAction* action = menu.addAction(QString::fromUtf8(item.text));
        CCmdUI ui(item.id);
        // With a CCmdUI this only asks for the state, so the menu greys its items by the same
        // update handlers as the command table; the call with nullptr below runs the command.
        OnCmdMsg(item.id, &ui);
        action->setEnabled(ui.m_bEnabled);
        action->setData(item.id);
    }
    m_pEdit->activateWindow();
    // exec waits for the user and returns null when the menu is dismissed, in which case nothing
    // runs.
    if (QAction* chosen = menu.exec(QCursor::pos())) OnCmdMsg(chosen->data().toUInt(), nullptr);
}

// ---- Edit commands --------------------------------------------------------------------

void CQuillView::OnEditUndo() {
    GetRichEditCtrl().Undo();
}
void CQuillView::OnUpdateEditUndo(CCmdUI* ui) {
    ui->Enable(GetRichEditCtrl().CanUndo());
}
void CQuillView::OnEditRedo() {
    GetRichEditCtrl().Redo();
}
void CQuillView::OnUpdateEditRedo(CCmdUI* ui) {
    ui->Enable(GetRichEditCtrl().CanRedo());
}
void CQuillView::OnEditCut() {
    GetRichEditCtrl().Cut();
}
void CQuillView::OnEditCopy() {
    GetRichEditCtrl().Copy();
}

void CQuillView::OnUpdateNeedSel(CCmdUI* ui) {
    std::int32_t start = 0, end = 0;
    GetRichEditCtrl().GetSel(start, end);
    // Shared by Cut and Copy; a bare caret has start equal to end and disables both.
    ui->Enable(start != end);
}

void CQuillView::OnEditPaste() {
    CRichEditCtrl& edit = GetRichEditCtrl();
    edit.Paste();
    // The whole-text colouring ends with the caret at 0; in a long file the student would
    // lose their place at every paste. The caret stays after the pasted text and the view
    // where the paste left it.
    std::int32_t start = 0, end = 0;
    // Selection and scroll position are both read before RecolorAll disturbs them. The scroll
    // position is restored last, because setting the selection may itself scroll the view.
    edit.GetSel(start, end);
    const CRichEditCtrl::ScrollPosition scroll = edit.GetScrollPosition();
    RecolorAll();
    edit.SetSel(start, end);
    edit.SetScrollPosition(scroll);
}

void CQuillView::OnUpdateEditPaste(CCmdUI* ui) {
    ui->Enable(GetRichEditCtrl().CanPaste());
}
