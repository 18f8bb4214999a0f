#include "platform/status_bar.h"

#include "platform/standard_ids.h"

#include <QFontMetrics>
#include <QLabel>

using namespace afx_ids;

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
}

bool CStatusBar::Create(QWidget* parent, unsigned id) {
    setParent(parent);
    m_nID = id;
    setObjectName(QStringLiteral("bar-%1").arg(id));
    return true;
}

QString CStatusBar::IndicatorText(unsigned id) {
    switch (id) {
    case ID_INDICATOR_CAPS:
        return QStringLiteral("大写");
    case ID_INDICATOR_OVR:
        return QStringLiteral("插入");
    case ID_INDICATOR_NUM:
        return QStringLiteral("数字");
    case ID_INDICATOR_SCRL:
        return QStringLiteral("滚动");
    default:
        return {};
    }
}

bool CStatusBar::SetIndicators(const unsigned* ids, int count) {
    for (auto& pane : m_panes) delete pane.label;
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setObjectName(QStringLiteral("pane-%1").arg(i));
        const QString text = IndicatorText(ids[i]);
        if (i == 0) {
            label->setFrameShape(QFrame::NoFrame);
            addWidget(label, 1);
        } else {
            if (!text.isEmpty())
                label->setFixedWidth(label->fontMetrics().horizontalAdvance(text) + 8);
            label->setAlignment(Qt::AlignCenter);
            addPermanentWidget(label);
        }
        if (ids[i] == ID_INDICATOR_OVR) label->setText(text);
        m_panes.push_back({ids[i], label});
    }
    return true;
}

void CStatusBar::SetPaneInfo(int index, unsigned id, unsigned style, int width) {
    (void)style;
    if (index < 0 || index >= GetCount()) return;
    m_panes[index].id = id;
    if (index > 0) m_panes[index].label->setFixedWidth(width);
}

void CStatusBar::SetPaneText(int index, const QString& text) {
    if (index < 0 || index >= GetCount()) return;
    QLabel* label = m_panes[index].label;
    if (label->text() == text) return;
    label->setText(text);
    label->repaint();
}

QString CStatusBar::GetPaneText(int index) const {
    if (index < 0 || index >= GetCount()) return {};
    return m_panes[index].label->text();
}

unsigned CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[index].id : 0;
}

int CStatusBar::PaneWidth(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[index].label->width() : 0;
}

void CStatusBar::SetIndicatorOn(unsigned id, bool on) {
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[i].id == id) SetPaneText(i, on ? IndicatorText(id) : QString());
}
