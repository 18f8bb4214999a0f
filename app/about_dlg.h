#pragma once
// The About dialog (dialog 100): product, version, description, author and two links.

#include <QDialog>

class CHyperLink;

// Dialog units to pixels for dialog base units baseX and baseY: x and width in quarters of
// baseX, y and height in eighths of baseY, each rounded to the nearest pixel.
QRect MapDialogUnits(const QRect& units, int baseX, int baseY);
class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    static constexpr int IDC_LINK_WEB = 1001;
    static constexpr int IDC_LINK_MAIL = 1002;

    // The project's own values.
    static const char* const kAuthor;
    static const char* const kNotice;
    static const char* const kWebAddress;
    static const char* const kMailAddress;

    int DoModal() { return exec(); }
    // Dialog units to pixels with the dialog font's metrics.
    QRect MapDialogRect(int x, int y, int width, int height) const;

    CHyperLink* m_mailLink;
    CHyperLink* m_webLink;
    QPushButton* m_okButton = nullptr;

private:
    void OnInitDialog();
    QLabel* AddStatic(const QString& text, int x, int y, int width, int height);

    int m_baseX = 8;
    int m_baseY = 16;
};
