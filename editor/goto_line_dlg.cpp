/*
 * Builds a form around one spin box that is limited to the document's lines, so the number Line()
 * returns lies within that range.
 */
#include "editor/goto_line_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

CGoToLineDlg::CGoToLineDlg(int lineCount, int current, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("转到行"));
    // A count of 0 still gives the range 1 to 1, and std::clamp needs its low bound not to exceed
    // its high one: with lineCount 0 and current 5 the box shows 1.
    const int last = std::max(1, lineCount);
    m_pLine = new QSpinBox(this);
    m_pLine->setRange(1, last);
    m_pLine->setValue(std::clamp(current, 1, last));
    m_pLine->setAccelerated(true);
    m_pPrompt = new QLabel(QStringLiteral("行号(1 - %1)(&L):").arg(last), this);
    m_pPrompt->setBuddy(m_pLine);

    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("取消"), this);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pPrompt);
    layout->addWidget(m_pLine);
    layout->addLayout(buttons);
    // Selected and focused, so that the first digit typed replaces the offered number.
    m_pLine->selectAll();
    m_pLine->setFocus();
}

int CGoToLineDlg::Line() const {
    return m_pLine->value();
}
