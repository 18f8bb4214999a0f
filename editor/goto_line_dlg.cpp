#include "editor/goto_line_dlg.h"

#include "platform/dialog_frame.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

CGoToLineDlg::CGoToLineDlg(int lineCount, int current, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("转到行"));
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
    m_pLine->selectAll();
    m_pLine->setFocus();
    // The spin box hands input-method text straight to its line edit: watch both.
    SetDialogFrame(this);
    m_pLine->installEventFilter(this);
    if (QLineEdit* box = m_pLine->findChild<QLineEdit*>()) box->installEventFilter(this);
}

namespace {
// The text as ASCII digits (full-width digits become digits), or empty when it holds
// anything else.
QString AsDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
        else if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            digits += QChar(u'0' + (c.unicode() - 0xFF10));
        else
            return {};
    }
    return digits;
}
} // namespace

bool CGoToLineDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::InputMethod) return QDialog::eventFilter(watched, event);
    auto* im = static_cast<QInputMethodEvent*>(event);
    const QString commit = AsDigits(im->commitString());
    const bool preeditOk =
        im->preeditString().isEmpty() || !AsDigits(im->preeditString()).isEmpty();
    const bool commitOk = im->commitString().isEmpty() || !commit.isEmpty();
    if (preeditOk && commitOk && commit == im->commitString()) return false; // as it came
    // Digits go in as digits; refused text leaves no composition behind in the box.
    QInputMethodEvent instead(preeditOk ? im->preeditString() : QString(),
                              preeditOk ? im->attributes() : QList<QInputMethodEvent::Attribute>());
    if (commitOk) instead.setCommitString(commit, im->replacementStart(), im->replacementLength());
    QCoreApplication::sendEvent(watched, &instead);
    return true;
}

int CGoToLineDlg::Line() const {
    return m_pLine->value();
}
