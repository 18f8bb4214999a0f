/*
 * Passes each state to the base first, then writes only differences to the action, so repeated
 * updates raise no needless change signals.
 */
#include "platform/cmd_ui.h"

#include <QAction>

void CActionCmdUI::Enable(bool on) {
    CCmdUI::Enable(on);
    if (m_pAction->isEnabled() != on) m_pAction->setEnabled(on);
}

void CActionCmdUI::SetCheck(int check) {
    CCmdUI::SetCheck(check);
    // The action must be checkable first, or setChecked has no effect.
    if (!m_pAction->isCheckable()) m_pAction->setCheckable(true);
    if (m_pAction->isChecked() != (check != 0)) m_pAction->setChecked(check != 0);
}

void CActionCmdUI::SetText(const QString& text) {
    CCmdUI::SetText(text);
    if (m_pAction->text() != text) m_pAction->setText(text);
}
