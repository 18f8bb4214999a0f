/*
 * Lets the user pick one of three starting points for a document. The constructor builds the
 * buttons once, and DoModal copies m_nType into them, runs the dialog and copies the choice back.
 * A caller therefore sets m_nType before DoModal and reads it after an accepted run.
 */
#include "editor/new_doc_dlg.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CNewDocDlg::CNewDocDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("新建..."));
    // Qt::CustomizeWindowHint drops the default title-bar hints, so that the title can stay while
    // the system menu and help button go.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint));
    setObjectName(QStringLiteral("dialog133"));
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("请选择你想要创建的文档类型:"), this));
    static const char* const texts[] = {"空白文档", "常规的段伪操作模版", "简化的段伪操作模版"};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_pButtons[i] = new QRadioButton(QString::fromUtf8(texts[i]), this);
        // The three ids are consecutive, so index 2 is named radio1005; the order of texts must
        // match them.
        m_pButtons[i]->setObjectName(QStringLiteral("radio%1").arg(IDC_NEW_BLANK + i));
        group->addButton(m_pButtons[i], i);
        left->addWidget(m_pButtons[i]);
    }
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setDefault(true);
    ok->setObjectName(QStringLiteral("IDOK"));
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* right = new QVBoxLayout;
    right->addWidget(ok);
    right->addWidget(cancel);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right);
}

int CNewDocDlg::DoModal() {
    for (int i = 0; i < 3; ++i) m_pButtons[i]->setChecked(i == m_nType);
    const int result = exec();
    if (result == QDialog::Accepted) {
        // Stays -1 if OK is pressed with no button checked; a cancelled run leaves the earlier
        // value.
        m_nType = -1;
        for (int i = 0; i < 3; ++i)
            if (m_pButtons[i]->isChecked()) m_nType = i;
    }
    return result;
}
