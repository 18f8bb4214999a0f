// The two templates of the New dialog are programs as they stand: each assembles with
// tasm.exe, links with tlink.exe and prints its greeting under dosrun (and under DOSBox,
// when it is installed, as an independent check of the program).

#include "support/dosbox.h"

#include <QDir>
#include <QFile>
#include <QMap>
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

// What building and running one template gave.
struct Built {
    Run assembled;
    Run linked;
    bool haveProgram = false;
    Run ran;
    QByteArray underDosbox;
};

// The templates, as the New dialog's file and the base name the test gives the copy.
const QList<QPair<QString, QString>> kTemplates = {
    {"regular.tpl", "REGULAR"},
    {"simple.tpl", "SIMPLE"},
};
} // namespace

class TemplatesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void templateRuns_data();
    void templateRuns();

private:
    QTemporaryDir m_dir;
    QMap<QString, Built> m_built; // by base name
};

// Both templates are built and run up front, so that one DOSBox session runs both
// programs; each row then checks what its template gave.
void TemplatesTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString bin = QStringLiteral(QUILL_BIN_DIR);
    std::vector<quill::test::DosboxRun> dosboxRuns;
    QStringList underDosbox;
    for (const auto& [templateFile, baseName] : kTemplates) {
        QVERIFY(QFile::copy(QStringLiteral(QUILL_SOURCE_DIR "/resources/") + templateFile,
                            m_dir.filePath(baseName + ".ASM")));
        Built& built = m_built[baseName];
        built.assembled = RunIn(m_dir.path(), bin + "/tasm.exe", {baseName + ".ASM"});
        if (built.assembled.exitCode != 0) continue;
        built.linked = RunIn(m_dir.path(), bin + "/tlink.exe", {"/x", baseName + ".OBJ"});
        built.haveProgram = QFile::exists(m_dir.filePath(baseName + ".EXE"));
        if (built.linked.exitCode != 0 || !built.haveProgram) continue;
        built.ran = RunIn(m_dir.path(), bin + "/dosrun", {baseName + ".EXE"});
        dosboxRuns.push_back({(baseName + ".EXE").toStdString(), "", ""});
        underDosbox << baseName;
    }
    if (!quill::test::haveDosbox() || dosboxRuns.empty()) return;
    const std::vector<std::string> outputs =
        quill::test::runInDosbox(m_dir.path().toStdString(), dosboxRuns);
    QCOMPARE(outputs.size(), dosboxRuns.size());
    for (qsizetype i = 0; i < underDosbox.size(); ++i)
        m_built[underDosbox[i]].underDosbox = QByteArray::fromStdString(outputs[size_t(i)]);
}

void TemplatesTest::templateRuns_data() {
    QTest::addColumn<QString>("baseName");
    QTest::newRow("regular segment directives") << "REGULAR";
    QTest::newRow("simplified segment directives") << "SIMPLE";
}

void TemplatesTest::templateRuns() {
    QFETCH(QString, baseName);
    QVERIFY(m_built.contains(baseName));
    const Built& built = m_built[baseName];
    QVERIFY2(built.assembled.exitCode == 0, built.assembled.output.constData());
    QVERIFY2(built.linked.exitCode == 0, built.linked.output.constData());
    QVERIFY(built.haveProgram);

    QCOMPARE(built.ran.output, kGreeting);
    QCOMPARE(built.ran.exitCode, 0);

    if (!quill::test::haveDosbox()) return;
    QCOMPARE(built.underDosbox, kGreeting);
}

QTEST_GUILESS_MAIN(TemplatesTest)
#include "templates_test.moc"
