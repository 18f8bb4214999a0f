// The framework's Open and New around the document, in the real shell. Open: a modified
// document is offered for saving first, and only then is the file asked for; the question
// is asked once, and cancelling it ends the command. New: the document carries the
// default untitled title while the New dialog asks, and a cancel puts its title back.

#include "../app/shell_fixture.h"
#include "platform/standard_ids.h"

#include "editor/new_doc_dlg.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "support/qt_files.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class FrameworkFlowsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ShellFixture::ClearSettings(); }
    void saveOfferedBeforeFileIsAsked_data();
    void saveOfferedBeforeFileIsAsked();
    void newCarriesUntitledTitleWhileAsking();
};

void FrameworkFlowsTest::saveOfferedBeforeFileIsAsked_data() {
    QTest::addColumn<int>("answer"); // PromptAnswer to the save question
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("openTitle");
    QTest::addColumn<QByteArray>("aOnDisk");
    const QStringList both{"save?", "which file?"};
    QTest::newRow("yes") << int(PromptAnswer::Yes) << both << "b.asm" << QByteArray("xnop\r\n");
    QTest::newRow("no") << int(PromptAnswer::No) << both << "b.asm" << QByteArray("nop\r\n");
    QTest::newRow("cancel") << int(PromptAnswer::Cancel) << QStringList{"save?"} << "a.asm"
                            << QByteArray("nop\r\n");
}

void FrameworkFlowsTest::saveOfferedBeforeFileIsAsked() {
    QFETCH(int, answer);
    QFETCH(QStringList, steps);
    QFETCH(QString, openTitle);
    QFETCH(QByteArray, aOnDisk);
    ShellFixture shell;
    const QString a = shell.WriteSource("a.asm", "nop\r\n");
    const QString b = shell.WriteSource("b.asm", "ret\r\n");
    CMainFrame* frame = shell.Start({a});
    QVERIFY(frame);
    auto* view = dynamic_cast<CQuillView*>(shell.app->GetDocTemplate()->GetView());
    QVERIFY(view);
    view->GetRichEditCtrl().setFocus();
    QTest::keyClick(view->GetRichEditCtrl().viewport(), Qt::Key_X);

    QStringList seen;
    TheDocumentPrompts().messageBox = [&](const QString&, PromptButtons buttons) {
        seen << (buttons == PromptButtons::YesNoCancel ? "save?" : "message");
        return PromptAnswer(answer);
    };
    TheDocumentPrompts().fileName = [&](bool open, const QString&) {
        seen << (open ? "which file?" : "save as?");
        return b;
    };
    shell.app->OnCmdMsg(afx_ids::ID_FILE_OPEN, nullptr); // File, Open
    TheDocumentPrompts().fileName = nullptr;
    // Quitting at the end of the test discards what is still modified.
    TheDocumentPrompts().messageBox = [](const QString&, PromptButtons) {
        return PromptAnswer::No;
    };

    QCOMPARE(seen, steps);
    CDocument* doc = shell.app->GetDocTemplate()->GetDocument();
    QCOMPARE(doc->GetTitle(), openTitle);
    QCOMPARE(ReadAll(a), aOnDisk);
    QCOMPARE(doc->IsModified(), openTitle == "a.asm");
}

void FrameworkFlowsTest::newCarriesUntitledTitleWhileAsking() {
    ShellFixture shell;
    CMainFrame* frame = shell.Start({shell.WriteSource("a.asm", "nop\r\n")});
    QVERIFY(frame);
    CDocument* doc = shell.app->GetDocTemplate()->GetDocument();
    QString titleWhileAsking;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CNewDocDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        titleWhileAsking = doc->GetTitle();
        QTest::mouseClick(dialog->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
    });
    shell.app->OnCmdMsg(afx_ids::ID_FILE_NEW, nullptr); // File, New
    QCOMPARE(titleWhileAsking, CDocument::UntitledTitle());
    QCOMPARE(doc->GetTitle(), QStringLiteral("a.asm"));
    QCOMPARE(doc->GetPathName(), shell.dir.filePath("a.asm"));
}

QTEST_MAIN(FrameworkFlowsTest)
#include "framework_flows_test.moc"
