#pragma once
// 寄存器: the 16-bit registers with four hex digits, the 32-bit ones as children on the
// 386; the registers the last step changed in red; a double-click edits one.

#include "debugger/debug_pane.h"

#include <QString>
#include <map>

class QTreeWidget;
class QTreeWidgetItem;

class CRegisterPane : public CDebugPane {
    Q_OBJECT
public:
    explicit CRegisterPane(QWidget* parent = nullptr);
    int OnCreate() override;
    // Reads the "Registers" scope; `newStop` when the program has moved since the last read
    // (a reread after an edit keeps comparing with the stop before).
    void Load(int variablesReference, bool newStop);
    void SessionEnded() override;

    QTreeWidget* Tree() const { return m_pTree; }
    QTreeWidgetItem* ItemOf(const QString& name) const;
    bool IsChanged(const QString& name) const;
    QString ValueOf(const QString& name) const;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void OnExpanded(QTreeWidgetItem* item);

    QTreeWidget* m_pTree = nullptr;
    int m_reference = 0;
    std::map<QString, QString> m_before; // the values at the stop before
    std::map<QString, QString> m_now;    // the values at this stop
    bool m_bFilling = false;
};
