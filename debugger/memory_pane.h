#pragma once
// 内存: 16 bytes a row in hex and as text, from an address or an expression ("ds:0",
// "msg", "es:di"), read anew at every stop; typing over a byte writes it.

#include "debugger/debug_pane.h"

#include <string>

class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

class CMemoryPane : public CDebugPane {
    Q_OBJECT
public:
    static constexpr int kRows = 8;
    static constexpr int kColumns = 16;

    explicit CMemoryPane(QWidget* parent = nullptr);
    int OnCreate() override;
    void Refresh() override;

    QLineEdit* AddressEdit() const { return m_pAddress; }
    QTableWidget* Table() const { return m_pTable; }
    // The bytes shown, as read last.
    const std::string& Bytes() const { return m_bytes; }
    QString RowLabel(int row) const;

private:
    void OnCellChanged(QTableWidgetItem* item);
    void Fill(const std::string& address, const std::string& bytes);

    QLineEdit* m_pAddress = nullptr;
    QTableWidget* m_pTable = nullptr;
    std::string m_bytes;
    std::string m_expression; // what the shown bytes were read from
    std::string m_address;    // where the adapter says they start
    bool m_bFilling = false;
};
