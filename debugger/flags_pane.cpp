#include "debugger/flags_pane.h"

#include "debugger/core/machine_text.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {
const QColor kChanged(0xD0, 0x00, 0x00);
}

CFlagsPane::CFlagsPane(QWidget* parent) : CDebugPane(parent) {}

int CFlagsPane::OnCreate() {
    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName(QStringLiteral("flagsTree"));
    m_pTree->setColumnCount(3);
    m_pTree->setHeaderLabels({QStringLiteral("标志"), QStringLiteral("值"), QStringLiteral("位")});
    m_pTree->setRootIsDecorated(false);
    m_pTree->setUniformRowHeights(true);
    m_pTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTree->setToolTip(QStringLiteral("单击一个标志，把它置反"));
    setWidget(m_pTree);
    connect(m_pTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { OnClicked(item); });
    return 0;
}

QTreeWidgetItem* CFlagsPane::ItemOf(const QString& name) const {
    const QList<QTreeWidgetItem*> found = m_pTree->findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.front();
}

void CFlagsPane::Load(int variablesReference) {
    m_reference = variablesReference;
    Request("variables", dbg::Json{{"variablesReference", variablesReference}},
            [this](const dbg::DapResponse& response) {
                if (!response.success) return;
                std::map<QString, QString> before;
                for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
                    before[m_pTree->topLevelItem(i)->text(0)] = m_pTree->topLevelItem(i)->text(1);
                m_pTree->clear();
                for (const dbg::Json& variable :
                     dbg::AsArray(dbg::At(response.body, "variables"))) {
                    const std::string name = dbg::AsString(dbg::At(variable, "name"));
                    const std::string code = dbg::AsString(dbg::At(variable, "value"));
                    const auto bit = dbg::FlagBit(name, code);
                    const QString qname = QString::fromStdString(name);
                    const QString qcode = QString::fromStdString(code);
                    auto* item = new QTreeWidgetItem(
                        m_pTree, {qname, qcode, bit ? QString::number(*bit) : QStringLiteral("?")});
                    const auto old = before.find(qname);
                    if (old != before.end() && old->second != qcode)
                        for (int column = 1; column < 3; ++column)
                            item->setForeground(column, kChanged);
                }
            });
}

void CFlagsPane::OnClicked(QTreeWidgetItem* item) {
    if (!item || !m_pRequests || !m_pRequests->Stopped()) return;
    const std::string name = item->text(0).toStdString();
    const std::string toggled = dbg::ToggledFlagCode(name, item->text(1).toStdString());
    dbg::Json args = {{"variablesReference", m_reference}, {"name", name}, {"value", toggled}};
    Request("setVariable", std::move(args), [this](const dbg::DapResponse&) {
        if (m_pRequests) m_pRequests->RefreshAfterEdit();
    });
}
