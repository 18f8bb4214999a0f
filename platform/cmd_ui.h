#pragma once
// Command-update objects: one that carries the update to a QAction (menu items and
// toolbar buttons share one action per command), and one that only asks whether a
// command is enabled before it runs.

#include "platform/cmd_target.h"

class QAction;

class CActionCmdUI : public CCmdUI {
public:
    CActionCmdUI(unsigned id, QAction* action) : CCmdUI(id), m_pAction(action) {}
    void Enable(bool on = true) override;
    void SetCheck(int check = 1) override;
    void SetText(const QString& text) override;

private:
    QAction* m_pAction;
};

class CTestCmdUI : public CCmdUI {
public:
    using CCmdUI::CCmdUI;
};
