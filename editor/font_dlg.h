#pragma once
// The font dialog: screen fonts, style, size, underline, strike-out and colour, set up
// from a character format and giving one back.

#include "platform/core/charformat.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QSpinBox;

class CFontDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFontDlg(const CHARFORMAT& format, QWidget* parent = nullptr);

    // The chosen font as a character format (mask: every field).
    CHARFORMAT GetCharFormat() const;

    QFontComboBox* m_pFace = nullptr;
    QSpinBox* m_pSize = nullptr; // points
    QCheckBox* m_pBold = nullptr;
    QCheckBox* m_pItalic = nullptr;
    QCheckBox* m_pUnderline = nullptr;
    QCheckBox* m_pStrikeOut = nullptr;
    QComboBox* m_pColor = nullptr; // item data: the COLORREF

private:
    CHARFORMAT m_format;
};
