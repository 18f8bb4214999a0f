#pragma once
// 标志: each flag with its DEBUG two-letter code and 0 or 1; a click turns it the other way.

#include "debugger/debug_pane.h"

class QTreeWidget;
class QTreeWidgetItem;

class CFlagsPane : public CDebugPane {
    Q_OBJECT
public:
    explicit CFlagsPane(QWidget* parent = nullptr);
    int OnCreate() override;
    void Load(int variablesReference);

    QTreeWidget* Tree() const { return m_pTree; }
    QTreeWidgetItem* ItemOf(const QString& name) const;

private:
    void OnClicked(QTreeWidgetItem* item);

    QTreeWidget* m_pTree = nullptr;
    int m_reference = 0;
};
