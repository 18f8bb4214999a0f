#include "debugger/register_pane.h"

#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>

namespace {
constexpr int kNameColumn = 0;
constexpr int kValueColumn = 1;
constexpr int kReferenceRole = Qt::UserRole + 1;
const QColor kChanged(0xD0, 0x00, 0x00);
} // namespace

CRegisterPane::CRegisterPane(QWidget* parent) : CDebugPane(parent) {}

int CRegisterPane::OnCreate() {
    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName(QStringLiteral("registerTree"));
    m_pTree->setColumnCount(2);
    m_pTree->setHeaderLabels({QStringLiteral("寄存器"), QStringLiteral("值")});
    m_pTree->setRootIsDecorated(true);
    m_pTree->setUniformRowHeights(true);
    m_pTree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_pTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QFont font = m_pTree->font();
    font.setFamily(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    m_pTree->setFont(font);
    setWidget(m_pTree);
    connect(m_pTree, &QTreeWidget::itemChanged, this, &CRegisterPane::OnItemChanged);
    connect(m_pTree, &QTreeWidget::itemExpanded, this, &CRegisterPane::OnExpanded);
    return 0;
}

QTreeWidgetItem* CRegisterPane::ItemOf(const QString& name) const {
    const QList<QTreeWidgetItem*> found =
        m_pTree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, kNameColumn);
    return found.isEmpty() ? nullptr : found.front();
}

bool CRegisterPane::IsChanged(const QString& name) const {
    const QTreeWidgetItem* item = ItemOf(name);
    return item && item->foreground(kValueColumn).color() == kChanged;
}

QString CRegisterPane::ValueOf(const QString& name) const {
    const QTreeWidgetItem* item = ItemOf(name);
    return item ? item->text(kValueColumn) : QString();
}

void CRegisterPane::Load(int variablesReference, bool newStop) {
    m_reference = variablesReference;
    if (newStop) m_before = m_now;
    Request("variables", dbg::Json{{"variablesReference", variablesReference}},
            [this](const dbg::DapResponse& response) {
                if (!response.success) return;
                std::map<QString, QString> now;
                m_bFilling = true;
                QStringList expanded;
                for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
                    if (m_pTree->topLevelItem(i)->isExpanded())
                        expanded << m_pTree->topLevelItem(i)->text(kNameColumn);
                m_pTree->clear();
                for (const dbg::Json& variable :
                     dbg::AsArray(dbg::At(response.body, "variables"))) {
                    const QString name =
                        QString::fromStdString(dbg::AsString(dbg::At(variable, "name")));
                    const QString value =
                        QString::fromStdString(dbg::AsString(dbg::At(variable, "value")));
                    auto* item = new QTreeWidgetItem(m_pTree, {name, value});
                    item->setFlags(item->flags() | Qt::ItemIsEditable);
                    const int children =
                        static_cast<int>(dbg::AsInt(dbg::At(variable, "variablesReference")));
                    item->setData(kNameColumn, kReferenceRole, children);
                    if (children > 0) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                    const auto before = m_before.find(name);
                    if (before != m_before.end() && before->second != value)
                        item->setForeground(kValueColumn, kChanged);
                    now[name] = value;
                }
                m_now = std::move(now);
                m_bFilling = false;
                for (const QString& name : expanded)
                    if (QTreeWidgetItem* item = ItemOf(name)) item->setExpanded(true);
            });
}

void CRegisterPane::OnExpanded(QTreeWidgetItem* item) {
    const int reference = item->data(kNameColumn, kReferenceRole).toInt();
    if (reference <= 0 || item->childCount() > 0) return;
    QPointer<CRegisterPane> self(this);
    const QString name = item->text(kNameColumn);
    Request("variables", dbg::Json{{"variablesReference", reference}},
            [this, self, name](const dbg::DapResponse& response) {
                QTreeWidgetItem* parent = self ? ItemOf(name) : nullptr;
                if (!parent || !response.success) return;
                m_bFilling = true;
                for (const dbg::Json& variable : dbg::AsArray(dbg::At(response.body, "variables")))
                    new QTreeWidgetItem(
                        parent,
                        {QString::fromStdString(dbg::AsString(dbg::At(variable, "name"))),
                         QString::fromStdString(dbg::AsString(dbg::At(variable, "value")))});
                m_bFilling = false;
            });
}

void CRegisterPane::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (m_bFilling || column != kValueColumn || item->parent()) return;
    const QString name = item->text(kNameColumn);
    const QString value = item->text(kValueColumn).trimmed();
    dbg::Json args = {{"variablesReference", m_reference},
                      {"name", name.toStdString()},
                      {"value", value.toStdString()}};
    Request("setVariable", std::move(args), [this](const dbg::DapResponse&) {
        // The answer's value, or the old one after a refusal: the pane reads them anew.
        if (m_pRequests) m_pRequests->RefreshAfterEdit();
    });
}

void CRegisterPane::SessionEnded() {
    m_before.clear();
    m_now.clear();
}
