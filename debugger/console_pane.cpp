#include "debugger/console_pane.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

CConsolePane::CConsolePane(QWidget* parent) : CDebugPane(parent) {}

int CConsolePane::OnCreate() {
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    m_pTranscript = new QPlainTextEdit(body);
    m_pTranscript->setObjectName(QStringLiteral("consoleTranscript"));
    m_pTranscript->setReadOnly(true);
    m_pTranscript->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pTranscript->setMaximumBlockCount(5000);
    QFont font = m_pTranscript->font();
    font.setFamily(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    m_pTranscript->setFont(font);
    m_pInput = new QLineEdit(body);
    m_pInput->setObjectName(QStringLiteral("consoleInput"));
    m_pInput->setFont(font);
    m_pInput->setPlaceholderText(
        QStringLiteral("输入 DEBUG 命令，例如 d ds:0、u、r ax，按回车执行"));
    layout->addWidget(m_pTranscript, 1);
    layout->addWidget(m_pInput);
    setWidget(body);
    connect(m_pInput, &QLineEdit::returnPressed, this, &CConsolePane::OnCommand);
    return 0;
}

void CConsolePane::Append(const QString& text) {
    QString shown = text;
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    m_pTranscript->appendPlainText(shown);
    m_pTranscript->verticalScrollBar()->setValue(m_pTranscript->verticalScrollBar()->maximum());
}

void CConsolePane::OnCommand() {
    const QString command = m_pInput->text().trimmed();
    if (command.isEmpty()) return;
    m_pInput->clear();
    Append(QStringLiteral("-") + command);
    dbg::Json args = {{"expression", command.toStdString()}, {"context", "repl"}};
    if (m_pRequests) args["frameId"] = m_pRequests->FrameId();
    const bool sent =
        Request("evaluate", std::move(args), [this](const dbg::DapResponse& response) {
            Append(response.success
                       ? QString::fromStdString(dbg::AsString(dbg::At(response.body, "result")))
                       : QStringLiteral("（%1）").arg(QString::fromStdString(response.message)));
            // A command may change registers or memory: the panes read them anew.
            if (m_pRequests && m_pRequests->Stopped()) m_pRequests->RefreshAfterEdit();
        });
    if (!sent) Append(QStringLiteral("（没有正在调试的程序）"));
}

void CConsolePane::SessionEnded() {}
