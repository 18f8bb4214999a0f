// The program before it has a window: --help and --version need no display, and without
// a display it says so in one line.

#include <QProcess>
#include <QTest>

namespace {

// Runs the built program as a child process and judges it by exit code, standard output and
// standard error, which RunQuill gathers into a Result. One table expects information on standard
// output and exit code 0 without a display; the other expects a single error line, nothing on
// standard output and exit code 1.
struct Result {
    int exitCode;
    QString out;
    QString err;
};

// Runs the real program with no display of any kind, or the one given.
Result RunQuill(const QStringList& arguments, const QString& display = QString()) {
    QProcess quill;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited platform choice such as offscreen would let the program start without a
    // display, so that variable is removed along with the two display names.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
    quill.setProcessEnvironment(environment);
    quill.start(QStringLiteral(QUILL_BIN_DIR "/quill"), arguments);
    // A failed start or a run past 20 seconds gives -1, which matches neither expected exit code.
    if (!quill.waitForFinished(20000)) return {-1, {}, {}};
    return {quill.exitCode(), QString::fromUtf8(quill.readAllStandardOutput()),
            QString::fromUtf8(quill.readAllStandardError())};
}

} // namespace

class ProgramOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void informationWithoutADisplay_data();
    void informationWithoutADisplay();
    void noDisplaySaysSoInOneLine_data();
    void noDisplaySaysSoInOneLine();
};

void ProgramOptionsTest::informationWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--help") << QStringList{"--help"} << "用法：quill [源文件.asm]";
    QTest::newRow("-h") << QStringList{"-h"} << "用法：quill [源文件.asm]";
    QTest::newRow("--version") << QStringList{"--version"} << "Quill 1.0.0.1";
    QTest::newRow("--version with a file") << QStringList{"a.asm", "--version"} << "Quill 1.0.0.1";
}

void ProgramOptionsTest::informationWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    const Result result = RunQuill(arguments);
    QCOMPARE(result.exitCode, 0);
    // Just the first line is fixed; the rest of the help text may change freely.
    QCOMPARE(result.out.section('\n', 0, 0), firstLine);
    QCOMPARE(result.err, QString());
}

void ProgramOptionsTest::noDisplaySaysSoInOneLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");
    QTest::newRow("no display set") << QStringList{} << QString();
    QTest::newRow("no display set, a file") << QStringList{"hello.asm"} << QString();
    // Here DISPLAY is set but no server answers, which has to end the same way as no DISPLAY at
    // all.
    QTest::newRow("an X server that is not there") << QStringList{} << ":2999";
    // After "--" the word --help is a file name, so the program goes on to need a display and
    // exits with 1 instead of printing help.
    QTest::newRow("a file named after --") << QStringList{"--", "--help"} << QString();
}

void ProgramOptionsTest::noDisplaySaysSoInOneLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    const Result result = RunQuill(arguments, display);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QString());
    // One newline, and that at the very end, means exactly one line, so the Chinese and the
    // English text must share it.
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY(result.err.endsWith('\n'));
    QVERIFY2(result.err.contains(QStringLiteral("找不到图形显示")), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("No graphical display")), qPrintable(result.err));
}

QTEST_GUILESS_MAIN(ProgramOptionsTest)
#include "program_options_test.moc"
