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

protected:
    // Text from an input method reaches the box past the key filter: digits (full-width
    // ones too) go in, anything else is refused and the box keeps what it had.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    QSpinBox* m_pLine = nullptr;
    QLabel* m_pPrompt = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
