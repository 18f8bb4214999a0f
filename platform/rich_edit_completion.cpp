// Completion while typing: Scintilla's own autocompletion list, and a line of help about
// the chosen entry in a small window beside the list. (A Scintilla call tip cannot serve
// for it: showing one closes the list.)
#include "platform/rich_edit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <algorithm>

namespace {

// Entries are separated by a character no word holds.
constexpr char kSeparator = '\n';

} // namespace

void CRichEditCtrl::ConnectCompletion() {
    SendScintilla(SCI_AUTOCSETSEPARATOR, static_cast<unsigned long>(kSeparator));
    SendScintilla(SCI_AUTOCSETIGNORECASE, 1L);
    SendScintilla(SCI_AUTOCSETCASEINSENSITIVEBEHAVIOUR, SC_CASEINSENSITIVEBEHAVIOUR_IGNORECASE);
    SendScintilla(SCI_AUTOCSETORDER, SC_ORDER_PERFORMSORT);
    SendScintilla(SCI_AUTOCSETAUTOHIDE, 1L);      // no entry left: the list goes
    SendScintilla(SCI_AUTOCSETCANCELATSTART, 1L); // backspacing past the word's start too
    SendScintilla(SCI_AUTOCSETDROPRESTOFWORD, 0L);
    SendScintilla(SCI_AUTOCSETMAXHEIGHT, 8L);
    connect(this, &QsciScintillaBase::SCN_AUTOCSELECTIONCHANGE, this,
            [this](const char* selection, int, int) { OnCompletionSelectionChange(selection); });
    connect(this, &QsciScintillaBase::SCN_AUTOCCANCELLED, this, &CRichEditCtrl::HideCompletionHelp);
    connect(this, &QsciScintillaBase::SCN_AUTOCCOMPLETED, this, [this] {
        HideCompletionHelp();
        // The entry's colours come while the list closes, and Scintilla leaves them
        // unpainted: paint once it is done.
        QTimer::singleShot(0, this, [this] { viewport()->update(); });
    });
    connect(this, &QsciScintillaBase::SCN_FOCUSOUT, this, &CRichEditCtrl::HideCompletionHelp);
    // The list also closes without a notice (the caret moved away): follow it.
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        if (m_pCompletionHelp && m_pCompletionHelp->isVisible() && !CompletionActive())
            HideCompletionHelp();
    });
}

void CRichEditCtrl::ShowCompletion(int typed, const QStringList& words) {
    if (words.isEmpty()) return;
    const QByteArray list = words.join(QLatin1Char(kSeparator)).toUtf8();
    SendScintilla(SCI_AUTOCSHOW, static_cast<unsigned long>(typed), list.constData());
    if (!CompletionActive()) return;
    // The first entry is chosen without a change notice.
    const long length = SendScintilla(SCI_AUTOCGETCURRENTTEXT, 0UL, static_cast<char*>(nullptr));
    QByteArray current(static_cast<qsizetype>(length) + 1, '\0');
    SendScintilla(SCI_AUTOCGETCURRENTTEXT, 0UL, current.data());
    current.truncate(static_cast<qsizetype>(length));
    ShowCompletionHelpFor(QString::fromUtf8(current));
}

bool CRichEditCtrl::CompletionActive() const {
    return SendScintilla(SCI_AUTOCACTIVE) != 0;
}

void CRichEditCtrl::CancelCompletion() {
    SendScintilla(SCI_AUTOCCANCEL);
    HideCompletionHelp();
}

void CRichEditCtrl::SetCompletionHelp(std::function<QString(const QString& word)> help) {
    m_completionHelp = std::move(help);
}

QString CRichEditCtrl::CompletionHelpShown() const {
    if (!m_pCompletionHelp || !m_pCompletionHelp->isVisible()) return {};
    return m_pCompletionHelp->text();
}

void CRichEditCtrl::OnCompletionSelectionChange(const char* selection) {
    ShowCompletionHelpFor(QString::fromUtf8(selection ? selection : ""));
}

void CRichEditCtrl::ShowCompletionHelpFor(const QString& word) {
    const QString text = m_completionHelp && !word.isEmpty() ? m_completionHelp(word) : QString();
    if (text.isEmpty()) {
        HideCompletionHelp();
        return;
    }
    if (!m_pCompletionHelp) {
        // A tool-tip window: it floats beside the list and never takes the focus.
        m_pCompletionHelp = new QLabel(this, Qt::ToolTip | Qt::WindowDoesNotAcceptFocus);
        m_pCompletionHelp->setObjectName(QStringLiteral("completionHelp"));
        m_pCompletionHelp->setAttribute(Qt::WA_ShowWithoutActivating);
        m_pCompletionHelp->setWordWrap(true);
        m_pCompletionHelp->setMargin(4);
        m_pCompletionHelp->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_pCompletionHelp->setStyleSheet(
            QStringLiteral("QLabel { background: #ffffe1; color: black; }"));
    }
    m_pCompletionHelp->setText(text);
    m_pCompletionHelp->setFixedWidth(
        std::min(m_pCompletionHelp->fontMetrics().horizontalAdvance(text) + 12, 360));
    m_pCompletionHelp->adjustSize();

    // To the right of the list when it is up; under the caret's line otherwise.
    QPoint at;
    const QListWidget* shown = nullptr;
    for (const QListWidget* list : findChildren<QListWidget*>()) // a new one each time
        if (list->isVisible() && list->count() > 0) shown = list;
    if (shown) {
        // Level with the chosen entry.
        int row = 0;
        if (const QListWidgetItem* item = shown->currentItem())
            row = shown->viewport()->mapTo(shown, shown->visualItemRect(item).topLeft()).y();
        row = std::clamp(row, 0, std::max(0, shown->height() - m_pCompletionHelp->height()));
        at = shown->mapToGlobal(QPoint(shown->width() + 2, row));
    } else {
        const long pos = SendScintilla(SCI_GETCURRENTPOS);
        const int x = static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, pos));
        const int y = static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, pos));
        const int height = static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, 0UL, 0L));
        at = viewport()->mapToGlobal(QPoint(x, y + height + 2));
    }
    // Kept on the screen: to the left of the list when there is no room on its right.
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect room = screen->availableGeometry();
        if (at.x() + m_pCompletionHelp->width() > room.right() && shown)
            at.setX(shown->mapToGlobal(QPoint(0, 0)).x() - m_pCompletionHelp->width() - 2);
        at.setX(std::max(room.left(), at.x()));
    }
    m_pCompletionHelp->move(at);
    m_pCompletionHelp->show();
}

void CRichEditCtrl::HideCompletionHelp() {
    if (m_pCompletionHelp) m_pCompletionHelp->hide();
}
