#include "build/output_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>

CLogEdit::CLogEdit(QWidget* parent) : QPlainTextEdit(parent) {}

bool CLogEdit::Create(QWidget* parent, unsigned id) {
    setParent(parent);
    m_nID = id;
    setObjectName(QStringLiteral("logEdit"));
    // Multi-line, read-only, scrolled rather than wrapped, with a sunken edge; no font of
    // its own, so it shows the system font.
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setUndoRedoEnabled(false);
    return true;
}

void CLogEdit::SetWindowText(const QString& text) {
    setPlainText(text);
    m_highlighted = -1; // setPlainText drops the extra selections with the old text
}

QString CLogEdit::GetWindowText() const {
    return toPlainText();
}

void CLogEdit::OnLButtonDblClk() {
    // The first click of the double-click has put the caret on the clicked character.
    const int clicked = textCursor().selectionStart();
    if (m_onDoubleClick) m_onDoubleClick(document()->findBlock(clicked).text());
}

void CLogEdit::HighlightLine(int line) {
    const QTextBlock block = line >= 0 ? document()->findBlockByNumber(line) : QTextBlock();
    m_highlighted = block.isValid() ? line : -1;
    QList<QTextEdit::ExtraSelection> tints;
    if (block.isValid()) {
        QTextEdit::ExtraSelection tint;
        tint.cursor = QTextCursor(block);
        tint.format.setBackground(palette().highlight());
        tint.format.setForeground(palette().highlightedText());
        tint.format.setProperty(QTextFormat::FullWidthSelection, true);
        tints.append(tint);
        QTextCursor caret(block);
        setTextCursor(caret);
        ensureCursorVisible();
    }
    setExtraSelections(tints);
}

void CLogEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // A left double-click is navigation only: the edit's own word selection does not happen.
    if (event->button() == Qt::LeftButton) {
        OnLButtonDblClk();
        event->accept();
        return;
    }
    QPlainTextEdit::mouseDoubleClickEvent(event);
}

void CLogEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_onEscape) {
        m_onEscape();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

CLogBar::CLogBar(QWidget* parent) : CSizingControlBarG(parent) {}

int CLogBar::OnCreate() {
    m_wndEdit = new CLogEdit(this);
    if (!m_wndEdit->Create(this, kBarId)) return -1;
    // The kit sizes the bar's one child to the bar's client area.
    setWidget(m_wndEdit);
    return 0;
}
