// Word wrap in a large text: Scintilla lays out every line of the text in idle time to
// wrap it, seconds of work and a hundred megabytes for a 10 MB source, although only the
// lines on screen need it. Above a size its idle work is held back, so that lines are
// wrapped as they come into view (which Scintilla does whenever it paints) and no sooner.
#include "platform/rich_edit.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// Below this many lines the whole text is wrapped in idle time, as Scintilla does.
constexpr std::int32_t kLazyWrapLines = 20000;

// Scintilla's idle work runs on a zero-interval timer of the object that joins it to the
// widget, which the widget does not show. The first tick of such a timer after the widget
// gave Scintilla idle work is taken for its own (the program has one editor).
class IdleTimerCatcher : public QObject {
public:
    explicit IdleTimerCatcher(CRichEditCtrl& edit) : QObject(&edit), m_edit(edit) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer) return false;
        auto* timer = qobject_cast<QTimer*>(watched);
        if (!timer || timer->interval() != 0 || !timer->parent() ||
            qstrcmp(timer->parent()->metaObject()->className(), "QsciScintillaQt") != 0)
            return false;
        QCoreApplication::instance()->removeEventFilter(this);
        m_edit.IdleTimerFound(timer);
        deleteLater();
        return false;
    }

private:
    CRichEditCtrl& m_edit;
};
} // namespace

void CRichEditCtrl::FindIdleTimer() {
    new IdleTimerCatcher(*this);
    // Wrapping the empty text gives Scintilla idle work, so its timer ticks soon.
    const long wrap = SendScintilla(SCI_GETWRAPMODE);
    SendScintilla(SCI_SETWRAPMODE, static_cast<unsigned long>(SC_WRAP_WORD));
    SendScintilla(SCI_SETWRAPMODE, static_cast<unsigned long>(wrap));
}

void CRichEditCtrl::IdleTimerFound(QTimer* timer) {
    m_pIdleTimer = timer;
    FollowTextSizeForWrapping();
}

void CRichEditCtrl::FollowTextSizeForWrapping() {
    if (!m_pIdleTimer) return;
    const bool lazy = GetLineCount() > kLazyWrapLines &&
                      SendScintilla(SCI_GETWRAPMODE) != static_cast<long>(SC_WRAP_NONE);
    if (lazy) {
        // Scintilla still takes its idle work as under way, so it never starts the timer
        // again by itself; painting wraps what comes into view.
        m_pIdleTimer->stop();
        m_bIdleHeldBack = true;
    } else if (m_bIdleHeldBack) {
        m_bIdleHeldBack = false;
        m_pIdleTimer->start(0); // Scintilla stops it once its idle work is done
    }
}
