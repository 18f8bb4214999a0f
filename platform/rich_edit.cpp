#include "platform/rich_edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <algorithm>

namespace {
bool g_insertToggle = true; // the program's Insert-key toggle: set at start
}

CRichEditCtrl::CRichEditCtrl(QWidget* parent) : QsciScintilla(parent) {
    setUtf8(true);
    setEolMode(EolMac);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1);
    SendScintilla(SCI_USEPOPUP, 0);
    FollowAccessibility();
    QAccessible::installActivationObserver(this);
    // A layout cache of the visible page: a whole-document cache makes every restyle cost
    // a walk over all lines.
    SendScintilla(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    FindIdleTimer();
    setMarginWidth(1, 0);
    setContextMenuPolicy(Qt::PreventContextMenu);
    RemoveClashingKeys();
    CHARFORMAT initial;
    initial.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_CHARSET |
                     CFM_OFFSET | CFM_FACE | CFM_COLOR | CFM_SIZE;
    initial.yHeight = 180;
    initial.SetFaceName("Tahoma");
    SetDefaultCharFormat(initial);
    PaintOwnColours();
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &CRichEditCtrl::OnModified);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &CRichEditCtrl::OnUpdateUI);
    m_debugMarks.Define();
    connect(this, &QsciScintilla::marginClicked, this,
            [this](int margin, int line, Qt::KeyboardModifiers) {
                if (margin != CDebugMarks::kMargin && margin != 1) return;
                emit BreakpointToggled(line, m_debugMarks.Toggle(line));
            });
    connect(this, &QsciScintillaBase::SCN_DWELLSTART, this, &CRichEditCtrl::OnDwellStart);
    connect(this, &QsciScintillaBase::SCN_DWELLEND, this, [this] { emit HoverEnded(); });
    ConnectCompletion();
}

CRichEditCtrl::~CRichEditCtrl() {
    QAccessible::removeActivationObserver(this);
    m_pSink = nullptr;
    // The Scintilla base still signals while it is torn down (the completion list is
    // cancelled, the focus goes): none of that may reach this part, which is gone by then.
    disconnect(this, nullptr, this, nullptr);
}

// Keys the frame binds to its own commands must reach the frame, not Scintilla (whose
// bound keys also win the shortcut override).
void CRichEditCtrl::RemoveClashingKeys() {
    static const int keys[] = {(Qt::CTRL | Qt::Key_C).toCombined(),
                               (Qt::CTRL | Qt::Key_D).toCombined(),
                               (Qt::CTRL | Qt::Key_F).toCombined(),
                               (Qt::CTRL | Qt::Key_I).toCombined(),
                               (Qt::CTRL | Qt::Key_L).toCombined(),
                               (Qt::CTRL | Qt::Key_N).toCombined(),
                               (Qt::CTRL | Qt::Key_O).toCombined(),
                               (Qt::CTRL | Qt::Key_R).toCombined(),
                               (Qt::CTRL | Qt::Key_S).toCombined(),
                               (Qt::CTRL | Qt::Key_U).toCombined(),
                               (Qt::CTRL | Qt::Key_V).toCombined(),
                               (Qt::CTRL | Qt::Key_W).toCombined(),
                               (Qt::CTRL | Qt::Key_X).toCombined(),
                               (Qt::CTRL | Qt::SHIFT | Qt::Key_L).toCombined(),
                               (Qt::CTRL | Qt::SHIFT | Qt::Key_U).toCombined(),
                               (Qt::ALT | Qt::Key_Backspace).toCombined(),
                               (Qt::SHIFT | Qt::Key_Delete).toCombined(),
                               (Qt::CTRL | Qt::Key_Insert).toCombined(),
                               (Qt::SHIFT | Qt::Key_Insert).toCombined(),
                               (Qt::CTRL | Qt::Key_G).toCombined(),
                               int(Qt::Key_F1),
                               int(Qt::Key_F4),
                               (Qt::SHIFT | Qt::Key_F4).toCombined(),
                               int(Qt::Key_F7)};
    for (QsciCommand* command : standardCommands()->commands()) {
        for (const int key : keys) {
            if (command->key() == key) command->setKey(0);
            if (command->alternateKey() == key) command->setAlternateKey(0);
        }
    }
}

void CRichEditCtrl::GetSel(std::int32_t& start, std::int32_t& end) const {
    start = SendScintilla(SCI_GETSELECTIONSTART);
    end = SendScintilla(SCI_GETSELECTIONEND);
}

namespace {
void ClampRange(std::int32_t length, std::int32_t& start, std::int32_t& end) {
    if (end < 0 || end > length) end = length;
    start = std::clamp(start, 0, length);
    if (start > end) start = end;
}
} // namespace

void CRichEditCtrl::SetSel(std::int32_t start, std::int32_t end) {
    FlushStyles();
    ClampRange(GetTextLength(), start, end);
    SendScintilla(SCI_SETSEL, start, end);
}

void CRichEditCtrl::GetAnchorAndCaret(std::int32_t& anchor, std::int32_t& caret) const {
    anchor = static_cast<std::int32_t>(SendScintilla(SCI_GETANCHOR));
    caret = static_cast<std::int32_t>(SendScintilla(SCI_GETCURRENTPOS));
}

void CRichEditCtrl::SetAnchorAndCaret(std::int32_t anchor, std::int32_t caret) {
    SendScintilla(SCI_SETANCHOR, anchor);
    SendScintilla(SCI_SETCURRENTPOS, caret);
}

void CRichEditCtrl::SetSelQuiet(std::int32_t start, std::int32_t end) {
    ClampRange(GetTextLength(), start, end);
    SendScintilla(SCI_SETANCHOR, start);
    SendScintilla(SCI_SETCURRENTPOS, end);
}

std::int32_t CRichEditCtrl::GetTextLength() const {
    return SendScintilla(SCI_GETLENGTH);
}

std::int32_t CRichEditCtrl::GetLineCount() const {
    return SendScintilla(SCI_GETLINECOUNT);
}

std::int32_t CRichEditCtrl::LineFromChar(std::int32_t pos) const {
    if (pos < 0) pos = SendScintilla(SCI_GETSELECTIONSTART);
    return SendScintilla(SCI_LINEFROMPOSITION, pos);
}

std::int32_t CRichEditCtrl::LineIndex(std::int32_t line) const {
    if (line < 0) line = LineFromChar(-1);
    if (line >= GetLineCount()) return -1;
    return SendScintilla(SCI_POSITIONFROMLINE, line);
}

std::int32_t CRichEditCtrl::LineLength(std::int32_t line) const {
    if (line < 0) line = LineFromChar(-1);
    return SendScintilla(SCI_GETLINEENDPOSITION, line) - SendScintilla(SCI_POSITIONFROMLINE, line);
}

std::int32_t CRichEditCtrl::GetFirstVisibleLine() const {
    // Scintilla counts rows on screen; with word wrap they differ from source lines.
    const long row = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    return static_cast<std::int32_t>(
        SendScintilla(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(row)));
}

void CRichEditCtrl::SetFirstVisibleLine(std::int32_t line) {
    const long row = SendScintilla(SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
    SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(row));
}

std::int32_t CRichEditCtrl::ColumnOf(std::int32_t pos) const {
    const std::int32_t lineStart = SendScintilla(SCI_POSITIONFROMLINE, LineFromChar(pos));
    return SendScintilla(SCI_COUNTCHARACTERS, lineStart, pos);
}

QByteArray CRichEditCtrl::GetTextRange(std::int32_t start, std::int32_t end) const {
    ClampRange(GetTextLength(), start, end);
    const auto* bytes =
        reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, start, end - start));
    return bytes ? QByteArray(bytes, end - start) : QByteArray();
}

QByteArray CRichEditCtrl::GetSelText() const {
    std::int32_t start = 0, end = 0;
    GetSel(start, end);
    return GetTextRange(start, end);
}

void CRichEditCtrl::ReplaceSel(const QByteArray& text) {
    BeginEdit();
    SendScintilla(SCI_REPLACESEL, text.constData());
    EndEdit();
}

void CRichEditCtrl::SetWindowText(const QByteArray& text) {
    m_errorMarks.Clear(); // they name lines of the text that goes
    m_liveMarks.Clear();
    m_debugMarks.SetBreakpoints({});
    m_debugMarks.SetCurrentLine(-1);
    m_lineTracker.Forget();
    BeginEdit();
    // With wrapping on, Scintilla lays out every line of inserted text before it returns
    // (seconds for a large file); with wrapping switched on afterwards it wraps the visible
    // lines when it paints and the rest in idle time.
    const long wrap = SendScintilla(SCI_GETWRAPMODE);
    if (wrap != SC_WRAP_NONE) SendScintilla(SCI_SETWRAPMODE, static_cast<long>(SC_WRAP_NONE));
    SendScintilla(SCI_SETTEXT, text.constData());
    if (wrap != SC_WRAP_NONE) SendScintilla(SCI_SETWRAPMODE, wrap);
    FollowTextSizeForWrapping();
    m_changedStart = m_changedEnd = -1; // a new text is coloured whole by its owner
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0L);
    EndEdit();
}

QByteArray CRichEditCtrl::StreamOut() const {
    return GetTextRange(0, -1);
}

bool CRichEditCtrl::CanUndo() const {
    return SendScintilla(SCI_CANUNDO) != 0;
}
bool CRichEditCtrl::CanRedo() const {
    return SendScintilla(SCI_CANREDO) != 0;
}

template <typename Edit> void CRichEditCtrl::WithWrapPaused(Edit edit) {
    const long wrap = SendScintilla(SCI_GETWRAPMODE);
    if (wrap == SC_WRAP_NONE) {
        edit();
        return;
    }
    // Rows mean other things without wrapping: the top is kept as a source line.
    const std::int32_t top = GetFirstVisibleLine();
    SendScintilla(SCI_SETWRAPMODE, static_cast<long>(SC_WRAP_NONE));
    edit();
    SendScintilla(SCI_SETWRAPMODE, wrap);
    FollowTextSizeForWrapping();
    SetFirstVisibleLine(top);
}

int CRichEditCtrl::ReplaceAll(std::uint32_t flags, std::int32_t start, const QByteArray& what,
                              const QByteArray& with) {
    if (what.isEmpty()) return 0;
    int count = 0;
    std::int32_t caret = -1;
    BeginEdit();
    BeginUndoStep();
    WithWrapPaused([&] {
        std::int32_t from = std::clamp(start, 0, GetTextLength());
        std::int32_t matchEnd = 0;
        for (;;) {
            const std::int32_t found = Search(flags, from, GetTextLength(), what, &matchEnd);
            if (found < 0) break;
            SendScintilla(SCI_SETTARGETRANGE, found, matchEnd);
            const long length = SendScintilla(
                SCI_REPLACETARGET, static_cast<unsigned long>(with.size()), with.constData());
            from = found + static_cast<std::int32_t>(length);
            caret = from;
            ++count;
        }
    });
    EndUndoStep();
    if (caret >= 0) SendScintilla(SCI_SETSEL, caret, caret);
    EndEdit();
    return count;
}

void CRichEditCtrl::Undo() {
    BeginEdit();
    WithWrapPaused([this] { SendScintilla(SCI_UNDO); });
    EndEdit();
}

void CRichEditCtrl::Redo() {
    BeginEdit();
    WithWrapPaused([this] { SendScintilla(SCI_REDO); });
    EndEdit();
}

bool CRichEditCtrl::TakeChangedRange(std::int32_t& start, std::int32_t& end) {
    if (m_changedStart < 0) return false;
    start = m_changedStart;
    end = std::min(m_changedEnd, GetTextLength());
    m_changedStart = m_changedEnd = -1;
    return true;
}

// Keeps the span of edited text up to date: an insertion widens it and moves its end, a
// deletion pulls the end back.
void CRichEditCtrl::NoteChange(int type, std::int32_t position, std::int32_t length) {
    const bool insert = (type & SC_MOD_BEFOREINSERT) != 0;
    const std::int32_t after = insert ? position + length : position;
    if (m_changedStart < 0) {
        m_changedStart = position;
        m_changedEnd = after;
        return;
    }
    if (insert) {
        if (position <= m_changedEnd) m_changedEnd += length;
    } else if (position + length <= m_changedEnd) {
        m_changedEnd -= length;
    } else if (position < m_changedEnd) {
        m_changedEnd = position;
    }
    m_changedStart = std::min(m_changedStart, position);
    m_changedEnd = std::max(m_changedEnd, after);
}

void CRichEditCtrl::Paste() {
    BeginEdit();
    SendScintilla(SCI_PASTE);
    EndEdit();
}

void CRichEditCtrl::Cut() {
    BeginEdit();
    SendScintilla(SCI_CUT);
    EndEdit();
}

void CRichEditCtrl::Copy() {
    SendScintilla(SCI_COPY);
}

bool CRichEditCtrl::CanPaste() const {
    // Asked on every idle pass: looking at the offered formats is cheap, fetching the text
    // (possibly megabytes from another program) is not.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasText();
}

void CRichEditCtrl::BeginUndoStep() {
    SendScintilla(SCI_BEGINUNDOACTION);
}
void CRichEditCtrl::EndUndoStep() {
    SendScintilla(SCI_ENDUNDOACTION);
}

void CRichEditCtrl::SetRedraw(bool on) {
    if (on) FlushStyles();
    viewport()->setUpdatesEnabled(on);
    if (on) viewport()->update();
}

std::int32_t CRichEditCtrl::FindTextBackward(std::uint32_t flags, std::int32_t from,
                                             std::int32_t to, const QByteArray& what,
                                             std::int32_t* matchEnd) const {
    if (what.isEmpty()) return -1;
    ClampRange(GetTextLength(), to, from);
    // A target range that runs backwards makes Scintilla search from its start towards
    // its end and take the match nearest the start.
    return Search(flags, from, to, what, matchEnd);
}

std::int32_t CRichEditCtrl::FindText(std::uint32_t flags, std::int32_t start, std::int32_t end,
                                     const QByteArray& what, std::int32_t* matchEnd) const {
    if (what.isEmpty()) return -1;
    ClampRange(GetTextLength(), start, end);
    return Search(flags, start, end, what, matchEnd);
}

std::int32_t CRichEditCtrl::Search(std::uint32_t flags, std::int32_t start, std::int32_t end,
                                   const QByteArray& what, std::int32_t* matchEnd) const {
    int searchFlags = 0;
    if (flags & FR_MATCHCASE) searchFlags |= SCFIND_MATCHCASE;
    if (flags & FR_WHOLEWORD) searchFlags |= SCFIND_WHOLEWORD;
    SendScintilla(SCI_SETSEARCHFLAGS, searchFlags);
    SendScintilla(SCI_SETTARGETRANGE, start, end);
    const std::int32_t found = SendScintilla(
        SCI_SEARCHINTARGET, static_cast<unsigned long>(what.size()), what.constData());
    if (found >= 0 && matchEnd) *matchEnd = SendScintilla(SCI_GETTARGETEND);
    return found;
}

void CRichEditCtrl::ScrollLineToRow(std::int32_t line, int rowsAbove) {
    // Rows, not source lines: with wrapping on, the rows of long lines above still leave
    // the line where it is asked to be.
    const long row = SendScintilla(SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
    const long topRow = std::max(0L, row - rowsAbove);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(topRow));
}

CRichEditCtrl::ScrollPosition CRichEditCtrl::GetScrollPosition() const {
    return {SendScintilla(SCI_GETFIRSTVISIBLELINE), SendScintilla(SCI_GETXOFFSET)};
}

void CRichEditCtrl::SetScrollPosition(const ScrollPosition& position) {
    SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(position.firstRow));
    SendScintilla(SCI_SETXOFFSET, static_cast<unsigned long>(position.xOffset));
}

bool CRichEditCtrl::InsertToggleState() {
    return g_insertToggle;
}

void CRichEditCtrl::EndEdit() {
    if (--m_editDepth == 0) EditDone();
}

// A change is taken from the notice that comes before each insertion or deletion; the view
// hears of it once the edit is done (at the end of the bracket, or once the widget is).
void CRichEditCtrl::OnModified(int position, int type, const char*, int length, int, int, int, int,
                               int, int) {
    if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE))) return;
    NoteChange(type, position, length);
    ++m_changeCount;
    if (m_eventMask & ENM_CHANGE) m_bChangePending = true;
    // An edit from outside a bracket (a drop, say) is reported once the widget is done.
    if (m_editDepth == 0 && !m_bChangeQueued) {
        m_bChangeQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_bChangeQueued = false;
            if (m_editDepth == 0) EditDone();
        });
    }
}

// After an edit: the margin follows the line count, and the view hears of the change.
void CRichEditCtrl::EditDone() {
    FitLineNumberMargin();
    if (!m_errorMarks.Empty()) m_errorMarks.Refresh();
    if (m_bChangePending) FireChange();
}

void CRichEditCtrl::FireChange() {
    m_bChangePending = false;
    if (m_pSink) m_pSink->OnChange();
    emit TextEdited();
}

// Scintilla's own notice that the caret or the selection moved (or the text under them
// changed), whatever did it: typing, an input method, undo, a drop, a program. Scintilla
// sends it while it paints, so the owner hears of it once the painting is over.
void CRichEditCtrl::OnUpdateUI(int updated) {
    if (!(updated & (SC_UPDATE_SELECTION | SC_UPDATE_CONTENT)) || m_bCaretNoticeQueued) return;
    m_bCaretNoticeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_bCaretNoticeQueued = false;
        if (m_pSink) m_pSink->OnCaretMoved();
    });
}

void CRichEditCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier)
        g_insertToggle = !g_insertToggle;
    if (m_pSink) m_pSink->PreKeyDown(event);
    // Enter in the completion list takes the entry and puts no line break in.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
                       !CompletionActive();
    if (enter) BeginUndoStep(); // the break and the copied indent undo together
    BeginEdit();
    QsciScintilla::keyPressEvent(event);
    EndEdit(); // the key's change is reported before the indent goes in, which reports its own
    if (enter && m_pSink) m_pSink->OnChar(13);
    if (enter) EndUndoStep();
    if (m_pSink) m_pSink->OnKeyDone();
}

void CRichEditCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (m_pSink) m_pSink->OnRButtonDown(event->globalPosition().toPoint());
        return;
    }
    QsciScintilla::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && m_pSink) m_pSink->OnLButtonDown();
}

void CRichEditCtrl::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

bool CRichEditCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !m_liveMarks.Empty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const long pos =
            SendScintilla(SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(help->pos().x()),
                          static_cast<long>(help->pos().y()));
        const QString text =
            pos >= 0 && m_liveMarks.UnderlinedAt(static_cast<std::int32_t>(pos))
                ? m_liveMarks.MessageAt(LineFromChar(static_cast<std::int32_t>(pos)))
                : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QsciScintilla::viewportEvent(event);
}
