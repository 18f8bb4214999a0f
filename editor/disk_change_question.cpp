#include "editor/disk_change_question.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString kChanged = QStringLiteral("文件已被其他程序修改。");

} // namespace

DiskChangeAnswer AskSaveOverDiskChange(const QString& path) {
    const QString text =
        kChanged + QStringLiteral("\n\n%1\n\n"
                                  "覆盖：用编辑器中的内容替换磁盘上的文件。\n"
                                  "重新载入：放弃编辑器中的修改，读入磁盘上的版本。")
                       .arg(path);
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* overwrite = box.addButton(QStringLiteral("覆盖"), QMessageBox::AcceptRole);
    QPushButton* reload = box.addButton(QStringLiteral("重新载入"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == overwrite) return DiskChangeAnswer::Overwrite;
    if (box.clickedButton() == reload) return DiskChangeAnswer::Reload;
    return DiskChangeAnswer::Cancel;
}

DiskChangeAnswer AskReloadAfterDiskChange(const QString& path, bool modified) {
    const QString text =
        kChanged + QStringLiteral("\n\n%1\n\n").arg(path) +
        (modified ? QStringLiteral("重新载入：读入磁盘上的版本，编辑器中未保存的修改会丢失。\n")
                  : QStringLiteral("重新载入：读入磁盘上的版本。\n")) +
        QStringLiteral("忽略：保留编辑器中的内容。");
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* reload = box.addButton(QStringLiteral("重新载入"), QMessageBox::AcceptRole);
    QPushButton* ignore = box.addButton(QStringLiteral("忽略"), QMessageBox::RejectRole);
    box.setDefaultButton(modified ? ignore : reload);
    box.setEscapeButton(ignore);
    box.exec();
    return box.clickedButton() == reload ? DiskChangeAnswer::Reload : DiskChangeAnswer::Ignore;
}
