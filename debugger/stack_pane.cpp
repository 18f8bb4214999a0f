#include "debugger/stack_pane.h"

#include "debugger/core/base64.h"
#include "debugger/core/machine_text.h"

#include <QHeaderView>
#include <QTreeWidget>

CStackPane::CStackPane(QWidget* parent) : CDebugPane(parent) {}

int CStackPane::OnCreate() {
    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName(QStringLiteral("stackTree"));
    m_pTree->setColumnCount(3);
    m_pTree->setHeaderLabels(
        {QStringLiteral("地址"), QStringLiteral("字"), QStringLiteral("说明")});
    m_pTree->setRootIsDecorated(false);
    m_pTree->setUniformRowHeights(true);
    m_pTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QFont font = m_pTree->font();
    font.setFamily(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    m_pTree->setFont(font);
    setWidget(m_pTree);
    return 0;
}

void CStackPane::Refresh() {
    const int generation = ++m_generation;
    dbg::Json args = {{"memoryReference", "ss:sp"}, {"offset", 0}, {"count", kWords * 2}};
    Request("readMemory", std::move(args), [this, generation](const dbg::DapResponse& response) {
        if (generation != m_generation) return;
        m_pTree->clear();
        if (!response.success) return;
        const std::string bytes =
            dbg::Base64Decode(dbg::AsString(dbg::At(response.body, "data"))).value_or("");
        const auto start = dbg::ParseSegOff(dbg::AsString(dbg::At(response.body, "address")));
        for (int row = 0; row * 2 + 1 < static_cast<int>(bytes.size()) && row < kWords; ++row) {
            const unsigned word =
                static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(row * 2)]) |
                static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(row * 2 + 1)]) << 8;
            const QString where =
                start ? QString::fromStdString(
                            dbg::FormatSegOff(dbg::Advance(*start, static_cast<unsigned>(row * 2))))
                      : QStringLiteral("SP+%1").arg(row * 2, 2, 16, QLatin1Char('0')).toUpper();
            new QTreeWidgetItem(
                m_pTree, {where, QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper(),
                          QString()});
            Name(row, word);
        }
    });
}

void CStackPane::Name(int row, unsigned word) {
    const int generation = m_generation;
    char reference[16];
    std::snprintf(reference, sizeof reference, "cs:%04X", word & 0xFFFF);
    dbg::Json args = {{"memoryReference", reference}, {"instructionCount", 1}};
    Request("disassemble", std::move(args),
            [this, generation, row](const dbg::DapResponse& response) {
                if (generation != m_generation || !response.success) return;
                QTreeWidgetItem* item = m_pTree->topLevelItem(row);
                const dbg::Json& instruction = dbg::At(response.body, "instructions", 0);
                if (!item || instruction.is_null()) return;
                const QString symbol =
                    QString::fromStdString(dbg::AsString(dbg::At(instruction, "symbol")));
                const long long line = dbg::AsInt(dbg::At(instruction, "line"), 0);
                if (symbol.isEmpty() && line <= 0) return;
                QString note = QStringLiteral("返回到 ") + symbol;
                if (line > 0)
                    note += symbol.isEmpty() ? QStringLiteral("第 %1 行").arg(line)
                                             : QStringLiteral("（第 %1 行）").arg(line);
                item->setText(2, note);
            });
}
