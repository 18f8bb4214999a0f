// The two templates of the New dialog are programs as they stand: each assembles with
// tasm.exe, links with tlink.exe and prints its greeting under dosrun (and under DOSBox,
// when it is installed, as an independent check of the program).

#include "support/dosbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray kGreeting = "Hello, world!\r\n";

struct Run {
    int exitCode = -1;
    QByteArray output;
};

Run RunIn(const QString& folder, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(60000)) return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput() + process.readAllStandardError();
    return run;
}
} // namespace

class TemplatesTest : public QObject {
    Q_OBJECT
private slots:
    void templateRuns_data();
    void templateRuns();
};

void TemplatesTest::templateRuns_data() {
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QString>("baseName");
    QTest::newRow("regular segment directives") << "regular.tpl"
                                                << "REGULAR";
    QTest::newRow("simplified segment directives") << "simple.tpl"
                                                   << "SIMPLE";
}

void TemplatesTest::templateRuns() {
    QFETCH(QString, templateFile);
    QFETCH(QString, baseName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(QStringLiteral(QUILL_SOURCE_DIR "/resources/") + templateFile,
                        dir.filePath(baseName + ".ASM")));
    const QString bin = QStringLiteral(QUILL_BIN_DIR);

    const Run assembled = RunIn(dir.path(), bin + "/tasm.exe", {baseName + ".ASM"});
    QVERIFY2(assembled.exitCode == 0, assembled.output.constData());
    const Run linked = RunIn(dir.path(), bin + "/tlink.exe", {"/x", baseName + ".OBJ"});
    QVERIFY2(linked.exitCode == 0, linked.output.constData());
    QVERIFY(QFile::exists(dir.filePath(baseName + ".EXE")));

    const Run ran = RunIn(dir.path(), bin + "/dosrun", {baseName + ".EXE"});
    QCOMPARE(ran.output, kGreeting);
    QCOMPARE(ran.exitCode, 0);

    if (!quill::test::haveDosbox()) return;
    const std::vector<std::string> outputs = quill::test::runInDosbox(
        dir.path().toStdString(), {{(baseName + ".EXE").toStdString(), "", ""}});
    QCOMPARE(QByteArray::fromStdString(outputs[0]), kGreeting);
}

QTEST_GUILESS_MAIN(TemplatesTest)
#include "templates_test.moc"
