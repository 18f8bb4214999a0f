// The program speaks Chinese whatever the user's locale: the toolkit's message boxes and
// file dialogs, and the reasons the system gives for failures.

#include "shell_fixture.h"

#include "editor/quill_view.h"
#include "platform/document.h"
#include "platform/ui_language.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <unistd.h>

namespace {

// Chinese text: at least one CJK character and no English word.
bool IsChinese(QString text) {
    // The accelerator marks go first. A bare "&" can split a word: in "N&o" the two letters stand
    // apart and would slip past the two-letter test below, while "No" is caught.
    text.remove(QRegularExpression(QStringLiteral("\\(&[A-Za-z]\\)|&")));
    static const QRegularExpression cjk(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    // Two letters in a row count as a word, so one stray letter passes, while "保存 OK" fails.
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    return text.contains(cjk) && !text.contains(latinWord);
}

// Runs `look` on the modal dialog that `open` shows, then closes it with Escape.
template <typename Dialog, typename Look>
void WhileShown(const std::function<void()>& open, Look look) {
    bool looked = false;
    // The timer is queued before `open` is called, because `open` blocks in the dialog's own event
    // loop. The timer fires inside that loop, when the dialog is already the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // A failed check inside `look` returns from `look` alone, so Escape is still sent and
        // `open` can return.
        look(dialog);
        looked = true;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    open();
    // Fails when `open` returned without running an event loop, that is, when no dialog was shown
    // and nothing was examined.
    QVERIFY(looked);
}

} // namespace

// One shell serves all the tests: initTestCase starts it and cleanupTestCase stops it, so a test
// must leave the frame usable for the next one.
class ChineseTextsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void messageBoxButtons();
    void fileDialogs_data();
    void fileDialogs();
    void systemErrorsOnOpen_data();
    void systemErrorsOnOpen();

private:
    ShellFixture m_shell;
    // Obtained from m_shell; to be used only between its Start and Stop.
    CMainFrame* m_frame = nullptr;
};

void ChineseTextsTest::initTestCase() {
    // The user's own locale is English: the program's texts are Chinese all the same.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // These 5 bytes also serve fileDialogs, which expects the size of hello.asm to be given in
    // bytes.
    m_frame = m_shell.Start({m_shell.WriteSource("hello.asm", "nop\r\n")});
    QVERIFY(m_frame);
    TheDocumentPrompts().messageBox = nullptr; // the real boxes
}

void ChineseTextsTest::cleanupTestCase() {
    m_shell.Stop();
}

void ChineseTextsTest::messageBoxButtons() {
    WhileShown<QMessageBox>(
        [] { DocMessageBox(QStringLiteral("是否保存？"), PromptButtons::YesNoCancel); },
        [](QMessageBox* box) {
            const QList<QAbstractButton*> buttons = box->buttons();
            // The count comes before the loop, which would pass without checking anything if the
            // list were empty.
            QCOMPARE(buttons.size(), 3);
            for (QAbstractButton* button : buttons)
                QVERIFY2(IsChinese(button->text()), qPrintable(button->text()));
        });
    WhileShown<QMessageBox>([] { DocMessageBox(QStringLiteral("完成")); },
                            [](QMessageBox* box) {
                                // Leaving out the buttons argument gives a box with one button.
                                // The count is checked first, since element 0 of an empty list is
                                // out of range.
                                QCOMPARE(box->buttons().size(), 1);
                                QVERIFY2(IsChinese(box->buttons()[0]->text()),
                                         qPrintable(box->buttons()[0]->text()));
                            });
}

void ChineseTextsTest::fileDialogs_data() {
    QTest::addColumn<bool>("open");
    QTest::newRow("Open") << true;
    QTest::newRow("Save As") << false;
}

// Chinese buttons and headers, and at the default size the name and size columns show
// their texts whole, with a long file name in the folder.
void ChineseTextsTest::fileDialogs() {
    QFETCH(bool, open);
    const QString longName = QStringLiteral("第三章 汇编语言程序设计 实验二 寄存器与寻址方式.asm");
    // 123456 bytes give the size column a long text too, so both widths measured below are put to
    // the test.
    m_shell.WriteSource(longName, QByteArray(123456, ';'));
    QDir::setCurrent(m_shell.dir.path());
    WhileShown<QFileDialog>(
        [open] { DocPromptFileName(open, QStringLiteral("hello.asm")); },
        [&](QFileDialog* dialog) {
            dialog->setDirectory(m_shell.dir.path());
            auto* box = dialog->findChild<QDialogButtonBox*>();
            QVERIFY(box);
            for (QAbstractButton* button : box->buttons())
                QVERIFY2(IsChinese(button->text()), qPrintable(button->text()));
            // "treeView" is the object name of the detail view in Qt's own file dialog; a native
            // dialog has no such child.
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(view);
            QVERIFY(view->isVisible());
            QHeaderView* header = view->header();
            for (int column = 0; column < header->count(); ++column) {
                const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
                QVERIFY2(IsChinese(title), qPrintable(title));
            }
            // The files appear once the folder has been read.
            const auto rowOf = [view](const QString& name) {
                // Rows are counted below the view's root, the folder shown, and not from the top
                // of the file system. An absent name gives an invalid index, which the wait below
                // polls for.
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < view->model()->rowCount(root); ++r) {
                    const QModelIndex index = view->model()->index(r, 0, root);
                    if (index.data().toString() == name) return index;
                }
                return QModelIndex();
            };
            TRY_VERIFY(rowOf(longName).isValid() && rowOf(QStringLiteral("hello.asm")).isValid());
            const QModelIndex row = rowOf(longName);
            // Sizes and dates are written the Chinese way too.
            const QString smallSize =
                rowOf(QStringLiteral("hello.asm")).siblingAtColumn(1).data().toString();
            QVERIFY2(smallSize.contains(QStringLiteral("字节")), qPrintable(smallSize));
            // The model's columns are 0 name, 1 size, 2 type and 3 date. An English month name or
            // an "AM" in the date would fail here.
            const QString date = row.siblingAtColumn(3).data().toString();
            QVERIFY2(!date.isEmpty() &&
                         !date.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                     qPrintable(date));
            for (const int column : {0, 1}) {
                const QModelIndex cell = row.siblingAtColumn(column);
                // What the cell needs: its text, its icon and the view's margins.
                const int needed = view->sizeHintForIndex(cell).width();
                QVERIFY2(header->sectionSize(column) >= needed,
                         qPrintable(QStringLiteral("column %1: %2 < %3 for \"%4\"")
                                        .arg(column)
                                        .arg(header->sectionSize(column))
                                        .arg(needed)
                                        .arg(cell.data().toString())));
                // The header's own title must fit as well, even where the cell below it is
                // narrower.
                QVERIFY(header->sectionSize(column) >= header->sectionSizeHint(column));
            }
        });
}

void ChineseTextsTest::systemErrorsOnOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not found") << "absent.asm"
                               << "文件或文件夹不存在";
    QTest::newRow("a folder") << "folder.asm"
                              << "这是一个文件夹";
    QTest::newRow("no permission") << "locked.asm"
                                   << "没有权限";
}

void ChineseTextsTest::systemErrorsOnOpen() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // In later rows the folder already exists and mkdir returns false, so its result is not
    // checked.
    QDir(m_shell.dir.path()).mkdir(QStringLiteral("folder.asm"));
    const QString locked = m_shell.WriteSource(QStringLiteral("locked.asm"), "nop\r\n");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Clearing the permission bits does not stop root from reading, so the open would succeed.
    // Only this row is skipped; the other two do not depend on permissions.
    if (name == "locked.asm" && ::access(QFile::encodeName(locked).constData(), R_OK) == 0)
        QSKIP("this user reads every file (root)");
    auto* view = dynamic_cast<CQuillView*>(m_frame->GetActiveView());
    QVERIFY(view);
    QString error;
    QVERIFY(!view->LoadFile(m_shell.dir.filePath(name), &error));
    // The two-argument arg() fills both places in one pass, so a "%" in the path cannot be taken
    // for a place marker.
    QCOMPARE(error, QStringLiteral("无法打开文件 %1：%2").arg(m_shell.dir.filePath(name), reason));
}

// As the program's own start: the system locale is taken before the application exists.
int main(int argc, char* argv[]) {
    // QTEST_MAIN would construct the application first, hence the hand-written main.
    UseChineseSystemLocale();
    QApplication application(argc, argv);
    // Declared after the application, so the test and its shell are destroyed before it.
    ChineseTextsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "chinese_texts_test.moc"
