/*
 * Puts the choice of encoding to the user in a modal warning box and turns the clicked button into
 * an answer. Anything but a click on one of the save buttons comes back as Cancel.
 */
#include "editor/save_encoding_question.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

SaveEncodingAnswer AskSaveEncoding(const QString& path, bool offerGbk) {
    QString text = QStringLiteral("文件 %1 不是 UTF-8 或 GBK 文本，打开时按单字节读入。"
                                  "新输入的字符无法按原来的编码保存。\n\n"
                                  "保存为 UTF-8：文件中其他的非 ASCII 字符也会改变。")
                       .arg(QFileInfo(path).fileName());
    if (offerGbk) text += QStringLiteral("\n保存为 GBK：原有的字节不变，新输入的字符按 GBK 写入。");
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* utf8 = box.addButton(QStringLiteral("保存为 UTF-8"), QMessageBox::AcceptRole);
    QPushButton* gbk =
        offerGbk ? box.addButton(QStringLiteral("保存为 GBK"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Enter and Escape both lead to Cancel, so a hasty key does not start a save.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == utf8) return SaveEncodingAnswer::Utf8;
    // gbk is null when GBK was not offered; testing it first keeps a null clickedButton from
    // counting as that answer.
    if (gbk && box.clickedButton() == gbk) return SaveEncodingAnswer::Gbk;
    return SaveEncodingAnswer::Cancel;
}
