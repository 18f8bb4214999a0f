#include "editor/font_dlg.h"

#include "platform/dialog_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPixmap>
#include <QSpinBox>

namespace {
struct NamedColor {
    const char* name;
    COLORREF color;
};
// The sixteen colours of a classic font dialog.
const NamedColor kColors[] = {
    {"黑色", RGB(0, 0, 0)},       {"褐红色", RGB(128, 0, 0)},   {"绿色", RGB(0, 128, 0)},
    {"橄榄色", RGB(128, 128, 0)}, {"深蓝色", RGB(0, 0, 128)},   {"紫色", RGB(128, 0, 128)},
    {"深青色", RGB(0, 128, 128)}, {"灰色", RGB(128, 128, 128)}, {"银色", RGB(192, 192, 192)},
    {"红色", RGB(255, 0, 0)},     {"黄绿色", RGB(0, 255, 0)},   {"黄色", RGB(255, 255, 0)},
    {"蓝色", RGB(0, 0, 255)},     {"紫红色", RGB(255, 0, 255)}, {"水绿色", RGB(0, 255, 255)},
    {"白色", RGB(255, 255, 255)},
};
constexpr std::uint32_t kFullMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT |
                                    CFM_CHARSET | CFM_OFFSET | CFM_FACE | CFM_COLOR | CFM_SIZE;
} // namespace

CFontDlg::CFontDlg(const CHARFORMAT& format, QWidget* parent) : QDialog(parent), m_format(format) {
    setWindowTitle(QStringLiteral("字体"));
    m_pFace = new QFontComboBox(this);
    m_pFace->setFontFilters(QFontComboBox::ScalableFonts | QFontComboBox::NonScalableFonts);
    m_pFace->setCurrentFont(QFont(QString::fromStdString(std::string(format.FaceName()))));
    m_pFace->setEditText(QString::fromStdString(std::string(format.FaceName())));
    m_pSize = new QSpinBox(this);
    m_pSize->setRange(1, 400);
    m_pSize->setValue(format.yHeight > 0 ? (format.yHeight + 10) / 20 : 9);
    m_pBold = new QCheckBox(QStringLiteral("粗体(&B)"), this);
    m_pItalic = new QCheckBox(QStringLiteral("斜体(&I)"), this);
    m_pUnderline = new QCheckBox(QStringLiteral("下划线(&U)"), this);
    m_pStrikeOut = new QCheckBox(QStringLiteral("删除线(&K)"), this);
    m_pBold->setChecked(format.dwEffects & CFE_BOLD);
    m_pItalic->setChecked(format.dwEffects & CFE_ITALIC);
    m_pUnderline->setChecked(format.dwEffects & CFE_UNDERLINE);
    m_pStrikeOut->setChecked(format.dwEffects & CFE_STRIKEOUT);
    m_pColor = new QComboBox(this);
    for (const NamedColor& entry : kColors) {
        QPixmap swatch(16, 12);
        swatch.fill(QColor(GetRValue(entry.color), GetGValue(entry.color), GetBValue(entry.color)));
        m_pColor->addItem(QIcon(swatch), QString::fromUtf8(entry.name), entry.color);
    }
    int colorIndex = m_pColor->findData(format.crTextColor);
    if (colorIndex < 0) {
        m_pColor->addItem(QStringLiteral("自定义"), format.crTextColor);
        colorIndex = m_pColor->count() - 1;
    }
    m_pColor->setCurrentIndex(colorIndex);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("字体(&F):"), m_pFace);
    form->addRow(QStringLiteral("大小(&S):"), m_pSize);
    form->addRow(m_pBold);
    form->addRow(m_pItalic);
    form->addRow(m_pUnderline);
    form->addRow(m_pStrikeOut);
    form->addRow(QStringLiteral("颜色(&C):"), m_pColor);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    SetDialogFrame(this);
}

CHARFORMAT CFontDlg::GetCharFormat() const {
    CHARFORMAT out = m_format;
    out.dwMask = kFullMask;
    out.dwEffects = (m_pBold->isChecked() ? CFE_BOLD : 0) |
                    (m_pItalic->isChecked() ? CFE_ITALIC : 0) |
                    (m_pUnderline->isChecked() ? CFE_UNDERLINE : 0) |
                    (m_pStrikeOut->isChecked() ? CFE_STRIKEOUT : 0);
    out.yHeight = m_pSize->value() * 20;
    out.yOffset = 0;
    out.crTextColor = m_pColor->currentData().toUInt();
    out.SetFaceName(m_pFace->currentText().toStdString());
    return out;
}
