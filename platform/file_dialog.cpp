#include "platform/file_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

void PrepareFileDialog(QFileDialog& dialog) {
    // A desktop's own dialog would speak the user's locale, not the program's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    // The name takes what the other columns leave; size, type and date are as wide as
    // their texts.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // Wide enough for the side bar, a long name and the other three columns.
    QSize size(860, 520);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        size = size.boundedTo(room);
    }
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
}

QComboBox* AddFileDialogChoice(QFileDialog& dialog, const QString& label, const QStringList& items,
                               int current) {
    auto* box = new QComboBox(&dialog);
    box->setObjectName(QStringLiteral("encodingBox"));
    box->addItems(items);
    box->setCurrentIndex(current);
    auto* caption = new QLabel(label, &dialog);
    caption->setBuddy(box);
    // The toolkit's dialog lays its name and type rows out in a grid; the list goes below.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        const int row = grid->rowCount();
        grid->addWidget(caption, row, 0);
        grid->addWidget(box, row, 1);
    }
    return box;
}
