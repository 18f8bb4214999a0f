// The framework's Open around the document, in the real shell: a modified document is
// offered for saving first, and only then is the file asked for; the question is asked
// once, and cancelling it ends the command.

#include "../app/shell_fixture.h"

#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/doc_template.h"
#include "platform/document.h"

#include <QFile>
#include <QTest>

namespace {
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class OpenFlowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ShellFixture::ClearSettings(); }
    void saveOfferedBeforeFileIsAsked_data();
    void saveOfferedBeforeFileIsAsked();
};

void OpenFlowTest::saveOfferedBeforeFileIsAsked_data() {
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

void OpenFlowTest::saveOfferedBeforeFileIsAsked() {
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
    shell.app->OnCmdMsg(57601, nullptr); // File, Open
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

QTEST_MAIN(OpenFlowTest)
#include "open_flow_test.moc"
