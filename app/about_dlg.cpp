#include "app/about_dlg.h"

#include "app/artwork.h"
#include "app/hyperlink.h"
#include "platform/dialog_frame.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

const char* const CAboutDlg::kAuthor = "Quill 项目组";
const char* const CAboutDlg::kNotice = "自由软件 (C) 2026";
const char* const CAboutDlg::kWebAddress = "https://quill.example.org/";
const char* const CAboutDlg::kMailAddress = "quill@example.org";

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_mailLink(nullptr), m_webLink(nullptr) {
    setObjectName(QStringLiteral("dialog-100"));
    setWindowTitle(QStringLiteral("关于 Quill"));
    setModal(true);
    QFont dialogFont(QStringLiteral("宋体"));
    dialogFont.setPointSize(9);
    setFont(dialogFont);
    // Dialog base units: the average width of the Latin letters and the line height.
    const QFontMetrics metrics(dialogFont);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    m_baseY = metrics.height();

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(MainIconPixmap(32));
    // An icon static takes the size of its icon; the template gives only its place.
    icon->setGeometry(QRect(MapDialogRect(11, 10, 20, 20).topLeft(), QSize(32, 32)));
    AddStatic(QStringLiteral("Quill 1.01 版"), 40, 10, 54, 8);
    AddStatic(QString::fromUtf8(kNotice), 99, 10, 69, 8);
    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    m_okButton->setObjectName(QStringLiteral("ok"));
    m_okButton->setGeometry(MapDialogRect(65, 68, 50, 14));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    AddStatic(QStringLiteral("程序:") + QString::fromUtf8(kAuthor), 39, 33, 119, 8);
    m_webLink = new CHyperLink(this);
    m_webLink->setObjectName(QStringLiteral("link-%1").arg(IDC_LINK_WEB));
    m_webLink->setText(QString::fromUtf8(kWebAddress));
    m_webLink->setGeometry(MapDialogRect(60, 44, 121, 8));
    AddStatic(QStringLiteral("网站:"), 39, 44, 20, 8);
    AddStatic(QStringLiteral("联系:"), 39, 55, 20, 8);
    m_mailLink = new CHyperLink(this);
    m_mailLink->setObjectName(QStringLiteral("link-%1").arg(IDC_LINK_MAIL));
    m_mailLink->setText(QString::fromUtf8(kMailAddress));
    m_mailLink->setGeometry(MapDialogRect(60, 55, 90, 8));
    AddStatic(QStringLiteral("DOS汇编程序开发环境"), 40, 20, 115, 9);

    setFixedSize(MapDialogRect(0, 0, 192, 89).size());
    SetDialogFrame(this);
    OnInitDialog();
}

namespace {
// a * b / c, rounded to the nearest integer with halves away from zero.
int MulDiv(int a, int b, int c) {
    // Multiplied in 64 bits so the product cannot overflow an int. Half the divisor is added away
    // from zero before the truncating division: 10 * 7 / 4 becomes 72 / 4 = 18, and -10 * 7 / 4
    // becomes -18. This relies on a positive c; the callers pass 4 and 8.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}
} // namespace

QRect MapDialogUnits(const QRect& units, int baseX, int baseY) {
    return QRect(MulDiv(units.x(), baseX, 4), MulDiv(units.y(), baseY, 8),
                 MulDiv(units.width(), baseX, 4), MulDiv(units.height(), baseY, 8));
}

QRect CAboutDlg::MapDialogRect(int x, int y, int width, int height) const {
    return MapDialogUnits(QRect(x, y, width, height), m_baseX, m_baseY);
}

QLabel* CAboutDlg::AddStatic(const QString& text, int x, int y, int width, int height) {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(MapDialogRect(x, y, width, height));
    return label;
}

void CAboutDlg::OnInitDialog() {
    for (CHyperLink* link : {m_mailLink, m_webLink}) {
        // SetHoverCursor returns nothing, so it has to close the chain.
        link->EnableLink(true)
            .SetLinkColour(QColor(0, 0, 255))
            .SetUnderline(true)
            .SetHoverCursor(HandCursor());
    }
    m_okButton->setFocus();
}
