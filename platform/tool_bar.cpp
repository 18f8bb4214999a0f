#include "platform/tool_bar.h"

#include "platform/frame_wnd.h"

#include <QAbstractButton>
#include <QAction>
#include <QPixmap>

CToolBar::CToolBar(QWidget* parent) : QToolBar(parent) {
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
}

bool CToolBar::CreateEx(CFrameWnd* frame, unsigned id) {
    if (!frame) return false;
    m_pFrame = frame;
    m_nID = id;
    setParent(frame);
    setObjectName(QStringLiteral("bar-%1").arg(id));
    setWindowTitle(QStringLiteral("工具栏"));
    return true;
}

bool CToolBar::LoadToolBar(const unsigned* ids, int count, const QPixmap& strip,
                           QSize buttonImage) {
    if (!m_pFrame || strip.isNull()) return false;
    setIconSize(buttonImage);
    int image = 0;
    for (int i = 0; i < count; ++i) {
        if (ids[i] == 0) {
            addSeparator();
            continue;
        }
        QAction* action = m_pFrame->CommandAction(ids[i]);
        const QPixmap picture =
            strip.copy(image * buttonImage.width(), 0, buttonImage.width(), buttonImage.height());
        ++image;
        if (action->icon().isNull()) action->setIcon(QIcon(picture));
        addAction(action);
    }
    // Buttons are clicked, never typed at: the keyboard stays with the editor.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->setFocusPolicy(Qt::NoFocus);
    return true;
}

QList<unsigned> CToolBar::ButtonIds() const {
    QList<unsigned> ids;
    for (QAction* action : actions())
        ids.append(action->isSeparator() ? 0u : m_pFrame->CommandIdOf(action));
    return ids;
}
