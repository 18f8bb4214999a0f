#pragma once
// The New dialog: how a new document starts (blank, regular or simplified segment
// directives). m_nType is the index of the checked button.

#include <QDialog>

class QRadioButton;

constexpr int IDC_NEW_BLANK = 1003;
constexpr int IDC_NEW_REGULAR = 1004;
constexpr int IDC_NEW_SIMPLIFIED = 1005;

class CNewDocDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewDocDlg(QWidget* parent = nullptr);

    // Checks button m_nType, runs the dialog and on OK stores the checked button's index.
    int DoModal();

    int m_nType = -1;
    QRadioButton* m_pButtons[3] = {}; // 1003, 1004, 1005
};
