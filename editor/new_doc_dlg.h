#pragma once
// The New dialog: how a new document starts (blank, regular or simplified segment
// directives). m_nType is the index of the checked button.

#include <QDialog>

class QRadioButton;

// The first button's ID; the other two follow it.
constexpr int IDC_NEW_BLANK = 1003;

class CNewDocDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewDocDlg(QWidget* parent = nullptr);

    // Checks button m_nType, runs the dialog and on OK stores the checked button's index.
    int DoModal();

    int m_nType = -1;
    QRadioButton* m_pButtons[3] = {}; // 1003, 1004, 1005
};
