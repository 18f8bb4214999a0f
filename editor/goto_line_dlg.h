#pragma once
// The small dialog of Go to line: asks for a line between 1 and the line count.

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

class CGoToLineDlg : public QDialog {
    Q_OBJECT
public:
    // `current` is where the caret is (counted from 1), offered as the starting value.
    CGoToLineDlg(int lineCount, int current, QWidget* parent = nullptr);

    int Line() const; // counted from 1

    QSpinBox* m_pLine = nullptr;
    QLabel* m_pPrompt = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
