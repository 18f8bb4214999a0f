#pragma once
// The modeless find and replace dialogs: find what (and replace with), whole word, match
// case, direction; Find Next, Replace, Replace All and Cancel call the view.

#include <QDialog>

class CQuillView;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CFindReplaceDlg : public QDialog {
    Q_OBJECT
public:
    CFindReplaceDlg(CQuillView* view, bool replace, QWidget* parent = nullptr);

    bool IsReplace() const { return m_bReplace; }
    void SetFindText(const QString& text);

    // For tests and the view: the dialog's fields.
    QLineEdit* m_pFindEdit = nullptr;
    QLineEdit* m_pReplaceEdit = nullptr; // null in the find dialog
    QCheckBox* m_pWholeWord = nullptr;
    QCheckBox* m_pMatchCase = nullptr;
    QRadioButton* m_pUp = nullptr;
    QRadioButton* m_pDown = nullptr;
    QPushButton* m_pFindNext = nullptr;
    QPushButton* m_pReplace = nullptr;    // null in the find dialog
    QPushButton* m_pReplaceAll = nullptr; // null in the find dialog
    QPushButton* m_pCancel = nullptr;

private:
    void OnFindNext();
    void OnReplace();
    void OnReplaceAll();
    void UpdateButtons();

    CQuillView* m_pView;
    bool m_bReplace;
};
