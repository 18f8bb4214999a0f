// New, Open, Save and Save As of the source document, with their failures.

#include "editor/new_doc_dlg.h"
#include "editor_fixture.h"
#include "platform/app_directory.h"
#include "platform/standard_ids.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// Answers the New dialog with a real click: the button of `type`, then OK; -1 cancels.
void AnswerNewDialog(int type) {
    QTimer::singleShot(0, [type] {
        auto* dialog = qobject_cast<CNewDocDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(dialog->m_pButtons[0]->isChecked()); // blank is offered first
        if (type < 0) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
            return;
        }
        QTest::mouseClick(dialog->m_pButtons[type], Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    });
}
} // namespace

class DocumentTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newFromTemplate_data();
    void newFromTemplate();
    void newAfterAnsweringNoLeavesFileAlone();
    void cancelledNewKeepsDocument();
    void cancelledNewAfterSaveAsShowsNewTitle();
    void missingTemplateNamesFile();
    void newFromChineseTemplateSavesUtf8();
    void zeroLengthFile();
    void saveClearsFreshOpen();
    void openFailures_data();
    void openFailures();
    void saveFailures_data();
    void saveFailures();
    void saveKeepsPermissions();
    void saveAsAddsDefaultExtension();
    void saveAsOffersUtf8OrGbk();
    void gbkIsRefusedForCharactersItLacks();
    void savePromptAnswers();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_messages;
    QString m_saveAsAnswer;
    PromptAnswer m_answer = PromptAnswer::Ok;
};

void DocumentTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    g_appDirectory = m_dir->path();
    for (const char* name : {"regular.tpl", "simple.tpl"})
        QFile::copy(QStringLiteral(QUILL_SOURCE_DIR "/resources/") + name, Path(name));
    m_messages.clear();
    TheDocumentPrompts().messageBox = [this](const QString& text, PromptButtons) {
        m_messages << text;
        return m_answer;
    };
    TheDocumentPrompts().fileName = [this](bool, const QString&) { return m_saveAsAnswer; };
}

void DocumentTest::cleanup() {
    TheDocumentPrompts() = {};
}

void DocumentTest::newFromTemplate_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("file");
    QTest::newRow("regular") << 1 << "regular.tpl";
    QTest::newRow("simplified") << 2 << "simple.tpl";
    QTest::newRow("blank") << 0 << "";
}

void DocumentTest::newFromTemplate() {
    QFETCH(int, type);
    QFETCH(QString, file);
    EditorFixture f;
    AnswerNewDialog(type);
    QVERIFY(f.doc.OnNewDocument());
    const QByteArray expected = file.isEmpty()
                                    ? QByteArray()
                                    : ReadAll(Path(file)).replace("\r\n", "\r").replace('\n', '\r');
    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.CaretPos(), 0);
    QVERIFY(!f.doc.IsModified());
    QCOMPARE(f.doc.GetTitle(), CDocument::UntitledTitle());
    QVERIFY(f.doc.GetPathName().isEmpty());
    if (type != 0) {
        const int mov = int(expected.indexOf("mov"));
        QCOMPARE(f.Edit().GetCharFormatAt(mov).crTextColor, RGB(0, 0, 255));
    }
    // Save asks for a name.
    m_saveAsAnswer = Path("fresh.asm");
    QVERIFY(f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr));
    QCOMPARE(f.doc.GetPathName(), Path("fresh.asm"));
    QCOMPARE(ReadAll(Path("fresh.asm")), QByteArray(expected).replace("\r", "\r\n"));
}

void DocumentTest::newAfterAnsweringNoLeavesFileAlone() {
    EditorFixture f;
    WriteAll(Path("a.asm"), "mov ax,bx\r\n");
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    f.Caret(0);
    QTest::keyClicks(f.Port(), "nop ");
    QVERIFY(f.doc.IsModified());
    m_answer = PromptAnswer::No;
    QVERIFY(f.doc.SaveModified());
    QCOMPARE(m_messages.size(), 1);
    AnswerNewDialog(0);
    QVERIFY(f.doc.OnNewDocument());
    QCOMPARE(f.Text(), QByteArray());
    QVERIFY(f.doc.GetPathName().isEmpty());
    QVERIFY(!f.doc.IsModified());
    QCOMPARE(ReadAll(Path("a.asm")), QByteArray("mov ax,bx\r\n"));
}

void DocumentTest::cancelledNewKeepsDocument() {
    EditorFixture f;
    WriteAll(Path("a.asm"), "nop\r\n");
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    f.Caret(3);
    QTest::keyClicks(f.Port(), "x");
    AnswerNewDialog(-1);
    QVERIFY(!f.doc.OnNewDocument());
    QCOMPARE(f.Text(), QByteArray("nopx\r"));
    QCOMPARE(f.doc.GetPathName(), Path("a.asm"));
    QCOMPARE(f.doc.GetTitle(), QStringLiteral("a.asm"));
    QVERIFY(f.doc.IsModified());
    QVERIFY(f.doc.m_bFreshOpen);
}

void DocumentTest::cancelledNewAfterSaveAsShowsNewTitle() {
    EditorFixture f;
    WriteAll(Path("a.asm"), "nop\r\n");
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    m_saveAsAnswer = Path("b.asm");
    QVERIFY(f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE_AS, nullptr));
    QCOMPARE(ReadAll(Path("b.asm")), QByteArray("nop\r\n"));
    QVERIFY(AfxGetApp()->GetRecentFileList().contains(Path("b.asm")));
    f.doc.SetTitle(CDocument::UntitledTitle()); // the framework's title before New
    AnswerNewDialog(-1);
    QVERIFY(!f.doc.OnNewDocument());
    QCOMPARE(f.doc.GetTitle(), QStringLiteral("b.asm"));
}

void DocumentTest::missingTemplateNamesFile() {
    EditorFixture f;
    WriteAll(Path("a.asm"), "nop\r\n");
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    QFile::remove(Path("simple.tpl"));
    AnswerNewDialog(2);
    f.doc.OnNewDocument();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(Path("simple.tpl")), qPrintable(m_messages[0]));
    QCOMPARE(f.Text(), QByteArray());
    QVERIFY(f.doc.GetPathName().isEmpty());
    QCOMPARE(f.doc.GetTitle(), CDocument::UntitledTitle());
    QVERIFY(!f.doc.IsModified());
}

void DocumentTest::newFromChineseTemplateSavesUtf8() {
    EditorFixture f;
    const QString text = QStringLiteral("; 简化模版\r\n\t.model small\r\n");
    QStringEncoder gb18030("GB18030");
    WriteAll(Path("simple.tpl"), gb18030.encode(text));
    AnswerNewDialog(2);
    QVERIFY(f.doc.OnNewDocument());
    QCOMPARE(f.Text(), QString(text).replace("\r\n", "\r").toUtf8());
    m_saveAsAnswer = Path("new.asm");
    QVERIFY(f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr));
    QCOMPARE(ReadAll(Path("new.asm")), text.toUtf8());
}

void DocumentTest::zeroLengthFile() {
    EditorFixture f;
    f.SetText("old text");
    WriteAll(Path("empty.asm"), "");
    QVERIFY(f.doc.OnOpenDocument(Path("empty.asm")));
    QCOMPARE(f.Text(), QByteArray());
    QVERIFY(!f.doc.IsModified());
    QVERIFY(f.doc.m_bFreshOpen);
    QCOMPARE(f.doc.GetTitle(), QStringLiteral("empty.asm"));
}

void DocumentTest::saveClearsFreshOpen() {
    EditorFixture f;
    WriteAll(Path("a.asm"), "nop\r\n");
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    QVERIFY(f.doc.m_bFreshOpen);
    QVERIFY(!f.view.m_bSavedSinceBuild);
    QVERIFY(f.doc.OnSaveDocument(f.doc.GetPathName())); // what a build's save does
    QVERIFY(!f.doc.m_bFreshOpen);
    QVERIFY(f.view.m_bSavedSinceBuild);
}

void DocumentTest::openFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: no file
    QTest::newRow("missing") << "missing.asm" << QByteArray();
    QTest::newRow("not text") << "prog.exe" << QByteArray("MZ\x90\0\3\0", 6);
}

void DocumentTest::openFailures() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    EditorFixture f;
    WriteAll(Path("a.asm"), "nop\r\n");
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    QTest::keyClicks(f.Port(), "x");
    if (!bytes.isEmpty()) WriteAll(Path(name), bytes);
    QVERIFY(!f.doc.OnOpenDocument(Path(name)));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(Path(name)), qPrintable(m_messages[0]));
    QCOMPARE(f.Text(), QByteArray("xnop\r"));
    QCOMPARE(f.doc.GetPathName(), Path("a.asm"));
    QVERIFY(f.doc.IsModified());
}

void DocumentTest::saveFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only file") << "ro.asm" << true;
    QTest::newRow("missing folder") << "no/such/dir/x.asm" << false;
}

void DocumentTest::saveFailures() {
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    EditorFixture f;
    WriteAll(Path("a.asm"), "nop\r\n");
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    QTest::keyClicks(f.Port(), "x");
    if (readOnly) {
        WriteAll(Path(name), "old\r\n");
        QFile::setPermissions(Path(name), QFile::ReadOwner);
    }
    m_saveAsAnswer = Path(name);
    QVERIFY(f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE_AS, nullptr));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(Path(name)), qPrintable(m_messages[0]));
    QVERIFY(f.doc.IsModified());
    QVERIFY(f.doc.m_bFreshOpen);
    QVERIFY(!f.view.m_bSavedSinceBuild);
    QCOMPARE(f.doc.GetPathName(), Path("a.asm"));
    if (readOnly) QCOMPARE(ReadAll(Path(name)), QByteArray("old\r\n"));
}

void DocumentTest::saveKeepsPermissions() {
    EditorFixture f;
    WriteAll(Path("a.asm"), "nop\n");
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QFile::setPermissions(Path("a.asm"), perms);
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    QTest::keyClicks(f.Port(), "x");
    QVERIFY(f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr));
    QCOMPARE(ReadAll(Path("a.asm")), QByteArray("xnop\r\n"));
    const QFile::Permissions classes = QFile::Permissions(0x7077); // owner, group, other
    QCOMPARE(QFile::permissions(Path("a.asm")) & classes, perms & classes);
    QVERIFY(m_messages.isEmpty());
}

void DocumentTest::saveAsAddsDefaultExtension() {
    EditorFixture f;
    AnswerNewDialog(0);
    QVERIFY(f.doc.OnNewDocument());
    QTest::keyClicks(f.Port(), "ret");
    m_saveAsAnswer = Path("prog");
    QVERIFY(f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr));
    QCOMPARE(f.doc.GetPathName(), Path("prog.asm"));
    QCOMPARE(f.doc.GetTitle(), QStringLiteral("prog.asm"));
    QCOMPARE(ReadAll(Path("prog.asm")), QByteArray("ret"));
    QVERIFY(!f.doc.IsModified());
}

// The real Save As dialog offers the encoding: GBK chosen there writes GBK, and the file
// keeps it for the saves after.
void DocumentTest::saveAsOffersUtf8OrGbk() {
    EditorFixture f;
    AnswerNewDialog(0);
    QVERIFY(f.doc.OnNewDocument());
    f.Edit().ReplaceSel(QStringLiteral("; 中文\rmov ah,9").toUtf8());
    TheDocumentPrompts().fileName = nullptr; // the toolkit's dialog itself
    bool looked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* box = dialog->findChild<QComboBox*>(QStringLiteral("encodingBox"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (box && name) {
            looked = box->isVisible() && box->count() == 2 && box->itemText(0) == "UTF-8" &&
                     box->itemText(1) == "GBK" && box->currentIndex() == 0;
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down);
            looked = looked && box->currentIndex() == 1;
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, Path("dos.asm"));
            QTest::keyClick(name, Qt::Key_Return);
        }
        if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
    });
    f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE_AS, nullptr);
    QVERIFY(looked);
    QStringEncoder gbk("GB18030");
    QCOMPARE(ReadAll(Path("dos.asm")),
             QByteArray(gbk.encode(QStringLiteral("; 中文\r\nmov ah,9"))));
    QCOMPARE(f.doc.GetPathName(), Path("dos.asm"));
    f.Edit().ReplaceSel(QStringLiteral("\r; 又").toUtf8());
    f.doc.OnCmdMsg(afx_ids::ID_FILE_SAVE, nullptr);
    QCOMPARE(ReadAll(Path("dos.asm")),
             QByteArray(gbk.encode(QStringLiteral("; 中文\r\nmov ah,9\r\n; 又"))));
}

// A character GBK has no form for: the choice is refused with the line and the character
// named, nothing is written, and UTF-8 still saves.
void DocumentTest::gbkIsRefusedForCharactersItLacks() {
    EditorFixture f;
    AnswerNewDialog(0);
    QVERIFY(f.doc.OnNewDocument());
    const QString text = QStringLiteral("mov ax,1\r; 笑 \U0001F600");
    f.Edit().ReplaceSel(text.toUtf8());
    m_saveAsAnswer = Path("smile.asm");
    int offered = -1;
    int answer = 1;
    TheDocumentPrompts().saveEncoding = [&](const SaveEncodingChoice& choice) {
        offered = choice.index;
        return answer;
    };
    QVERIFY(!f.doc.DoSave(QString()));
    QCOMPARE(offered, 0); // a new file starts as UTF-8
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].contains(QStringLiteral("GBK")) &&
                 m_messages[0].contains(QStringLiteral("第 2 行")) &&
                 m_messages[0].contains(QStringLiteral("\U0001F600")),
             qPrintable(m_messages[0]));
    QVERIFY(!QFile::exists(Path("smile.asm")));
    QVERIFY(f.doc.IsModified());
    QVERIFY(f.doc.GetPathName().isEmpty());
    answer = 0;
    QVERIFY(f.doc.DoSave(QString()));
    QCOMPARE(ReadAll(Path("smile.asm")), QStringLiteral("mov ax,1\r\n; 笑 \U0001F600").toUtf8());
}

void DocumentTest::savePromptAnswers() {
    EditorFixture f;
    WriteAll(Path("a.asm"), "nop\r\n");
    QVERIFY(f.doc.OnOpenDocument(Path("a.asm")));
    QVERIFY(f.doc.SaveModified()); // not modified: no question
    QVERIFY(m_messages.isEmpty());
    QTest::keyClicks(f.Port(), "x");
    m_answer = PromptAnswer::Cancel;
    QVERIFY(!f.doc.SaveModified());
    m_answer = PromptAnswer::Yes;
    QVERIFY(f.doc.SaveModified());
    QCOMPARE(ReadAll(Path("a.asm")), QByteArray("xnop\r\n"));
    QVERIFY(!f.doc.IsModified());
}

QTEST_MAIN(DocumentTest)
#include "document_test.moc"
