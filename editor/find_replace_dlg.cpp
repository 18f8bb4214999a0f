#include "editor/find_replace_dlg.h"

#include "platform/dialog_frame.h"

#include "editor/quill_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CFindReplaceDlg::CFindReplaceDlg(CQuillView* view, bool replace, QWidget* parent)
    : QDialog(parent), m_pView(view), m_bReplace(replace) {
    setWindowTitle(replace ? QStringLiteral("替换") : QStringLiteral("查找"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* fields = new QGridLayout;
    m_pFindEdit = new QLineEdit(this);
    auto* findLabel = new QLabel(QStringLiteral("查找内容(&N):"), this);
    findLabel->setBuddy(m_pFindEdit);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(m_pFindEdit, 0, 1);
    if (replace) {
        m_pReplaceEdit = new QLineEdit(this);
        auto* replaceLabel = new QLabel(QStringLiteral("替换为(&P):"), this);
        replaceLabel->setBuddy(m_pReplaceEdit);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(m_pReplaceEdit, 1, 1);
    }
    m_pWholeWord = new QCheckBox(QStringLiteral("全字匹配(&W)"), this);
    m_pMatchCase = new QCheckBox(QStringLiteral("区分大小写(&C)"), this);
    auto* options = new QVBoxLayout;
    options->addWidget(m_pWholeWord);
    options->addWidget(m_pMatchCase);

    auto* direction = new QGroupBox(QStringLiteral("方向"), this);
    m_pUp = new QRadioButton(QStringLiteral("向上(&U)"), direction);
    m_pDown = new QRadioButton(QStringLiteral("向下(&D)"), direction);
    m_pDown->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_pUp);
    directionLayout->addWidget(m_pDown);
    auto* lower = new QHBoxLayout;
    lower->addLayout(options);
    if (!replace)
        lower->addWidget(direction);
    else
        direction->hide();

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(lower);

    auto* buttons = new QVBoxLayout;
    m_pFindNext = new QPushButton(QStringLiteral("查找下一个(&F)"), this);
    m_pFindNext->setDefault(true);
    buttons->addWidget(m_pFindNext);
    connect(m_pFindNext, &QPushButton::clicked, this, &CFindReplaceDlg::OnFindNext);
    if (replace) {
        m_pReplace = new QPushButton(QStringLiteral("替换(&R)"), this);
        m_pReplaceAll = new QPushButton(QStringLiteral("全部替换(&A)"), this);
        buttons->addWidget(m_pReplace);
        buttons->addWidget(m_pReplaceAll);
        connect(m_pReplace, &QPushButton::clicked, this, &CFindReplaceDlg::OnReplace);
        connect(m_pReplaceAll, &QPushButton::clicked, this, &CFindReplaceDlg::OnReplaceAll);
    }
    m_pCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(m_pCancel);
    buttons->addStretch();
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);

    connect(m_pFindEdit, &QLineEdit::textChanged, this, &CFindReplaceDlg::UpdateButtons);
    UpdateButtons();
    SetDialogFrame(this);
}

void CFindReplaceDlg::SetFindText(const QString& text) {
    m_pFindEdit->setText(text);
    m_pFindEdit->selectAll();
}

void CFindReplaceDlg::UpdateButtons() {
    const bool any = !m_pFindEdit->text().isEmpty();
    m_pFindNext->setEnabled(any);
    if (m_pReplace) m_pReplace->setEnabled(any);
    if (m_pReplaceAll) m_pReplaceAll->setEnabled(any);
}

void CFindReplaceDlg::OnFindNext() {
    m_pView->OnFindNext(m_pFindEdit->text(), m_pDown->isChecked(), m_pMatchCase->isChecked(),
                        m_pWholeWord->isChecked());
}

void CFindReplaceDlg::OnReplace() {
    m_pView->OnReplaceSel(m_pFindEdit->text(), m_pDown->isChecked(), m_pMatchCase->isChecked(),
                          m_pWholeWord->isChecked(), m_pReplaceEdit->text());
}

void CFindReplaceDlg::OnReplaceAll() {
    m_pView->OnReplaceAll(m_pFindEdit->text(), m_pReplaceEdit->text(), m_pMatchCase->isChecked(),
                          m_pWholeWord->isChecked());
}
