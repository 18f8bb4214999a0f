#include "debugger/memory_pane.h"

#include "debugger/core/base64.h"
#include "debugger/core/machine_text.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kTextColumn = CMemoryPane::kColumns;
}

CMemoryPane::CMemoryPane(QWidget* parent) : CDebugPane(parent) {}

int CMemoryPane::OnCreate() {
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("地址(&A):"), body);
    m_pAddress = new QLineEdit(QStringLiteral("ds:0"), body);
    m_pAddress->setObjectName(QStringLiteral("memoryAddress"));
    m_pAddress->setToolTip(
        QStringLiteral("地址或表达式，例如 ds:0、msg、es:di；每次停下时重新读取"));
    label->setBuddy(m_pAddress);
    row->addWidget(label);
    row->addWidget(m_pAddress, 1);
    layout->addLayout(row);
    m_pTable = new QTableWidget(kRows, kColumns + 1, body);
    m_pTable->setObjectName(QStringLiteral("memoryTable"));
    QFont font = m_pTable->font();
    font.setFamily(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    m_pTable->setFont(font);
    QStringList headers;
    for (int i = 0; i < kColumns; ++i) headers << QStringLiteral("%1").arg(i, 0, 16).toUpper();
    headers << QStringLiteral("文本");
    m_pTable->setHorizontalHeaderLabels(headers);
    m_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTable->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
    layout->addWidget(m_pTable, 1);
    setWidget(body);
    connect(m_pAddress, &QLineEdit::returnPressed, this, &CMemoryPane::Refresh);
    connect(m_pTable, &QTableWidget::itemChanged, this, &CMemoryPane::OnCellChanged);
    Fill({}, {});
    return 0;
}

QString CMemoryPane::RowLabel(int row) const {
    const QTableWidgetItem* header = m_pTable->verticalHeaderItem(row);
    return header ? header->text() : QString();
}

void CMemoryPane::Refresh() {
    const std::string expression = m_pAddress->text().trimmed().toStdString();
    if (expression.empty() || !m_pRequests || !m_pRequests->Stopped()) return;
    dbg::Json args = {{"memoryReference", expression}, {"offset", 0}, {"count", kRows * kColumns}};
    Request("readMemory", std::move(args), [this, expression](const dbg::DapResponse& response) {
        if (!response.success) {
            m_expression.clear();
            Fill({}, {});
            m_pTable->setVerticalHeaderItem(
                0,
                new QTableWidgetItem(
                    QStringLiteral("无法读取：%1").arg(QString::fromStdString(response.message))));
            return;
        }
        m_expression = expression;
        const auto bytes = dbg::Base64Decode(dbg::AsString(dbg::At(response.body, "data")));
        Fill(dbg::AsString(dbg::At(response.body, "address"), expression),
             bytes.value_or(std::string()));
    });
}

void CMemoryPane::Fill(const std::string& address, const std::string& bytes) {
    m_bFilling = true;
    m_bytes = bytes;
    m_address = address;
    for (int row = 0; row < kRows; ++row) {
        QString label = QString::fromStdString(
            dbg::AddressLabel(address, static_cast<unsigned>(row * kColumns)));
        if (label.isEmpty() && !address.empty())
            label = QStringLiteral("%1+%2")
                        .arg(QString::fromStdString(address))
                        .arg(row * kColumns, 2, 16, QLatin1Char('0'));
        m_pTable->setVerticalHeaderItem(row, new QTableWidgetItem(label));
        std::string text;
        for (int column = 0; column < kColumns; ++column) {
            const std::size_t at = static_cast<std::size_t>(row * kColumns + column);
            QString cell;
            if (at < bytes.size()) {
                const auto byte = static_cast<std::uint8_t>(bytes[at]);
                cell = QString::fromStdString(dbg::HexByte(byte));
                text += dbg::PrintableChar(byte);
            }
            auto* item = new QTableWidgetItem(cell);
            if (at >= bytes.size()) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_pTable->setItem(row, column, item);
        }
        auto* textItem = new QTableWidgetItem(QString::fromLatin1(text.c_str()));
        textItem->setFlags(textItem->flags() & ~Qt::ItemIsEditable);
        m_pTable->setItem(row, kTextColumn, textItem);
    }
    m_bFilling = false;
}

void CMemoryPane::OnCellChanged(QTableWidgetItem* item) {
    if (m_bFilling || item->column() >= kColumns || m_expression.empty()) return;
    const std::size_t at = static_cast<std::size_t>(item->row() * kColumns + item->column());
    bool ok = false;
    const unsigned value = item->text().trimmed().toUInt(&ok, 16);
    if (!ok || value > 0xFF || at >= m_bytes.size()) {
        // Not a byte: the cell shows what memory holds.
        Fill(m_address, m_bytes);
        return;
    }
    const std::string byte(1, static_cast<char>(value));
    dbg::Json args = {{"memoryReference", m_expression},
                      {"offset", static_cast<long long>(at)},
                      {"data", dbg::Base64Encode(byte)}};
    Request("writeMemory", std::move(args), [this](const dbg::DapResponse&) {
        if (m_pRequests) m_pRequests->RefreshAfterEdit();
    });
}
