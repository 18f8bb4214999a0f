#pragma once
// 堆栈: the words from SS:SP up; a word that is an address in the program's code is named
// by its label and source line (the adapter's disassembly of that address).

#include "debugger/debug_pane.h"

class QTreeWidget;

class CStackPane : public CDebugPane {
    Q_OBJECT
public:
    static constexpr int kWords = 16;

    explicit CStackPane(QWidget* parent = nullptr);
    int OnCreate() override;
    void Refresh() override;

    QTreeWidget* Tree() const { return m_pTree; }

private:
    void Name(int row, unsigned word);

    QTreeWidget* m_pTree = nullptr;
    int m_generation = 0; // answers of an earlier stop are dropped
};
