// Editor figures: opening and colouring a 10 MB source, the change handler while typing
// into a 100,000-line source with completion's label scan, Replace All and its Undo on that
// source, and Scintilla's own assembly lexer on the same text.
// Run offscreen: QT_QPA_PLATFORM=offscreen editor_bench (BENCH_BYTES sets the size of the
// large file, BENCH_NOWRAP switches word wrap off).

#include "app/quill_app.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Source lines, each ending in CR LF, until the text has `bytes` bytes or `maxLines` lines.
QByteArray MakeSource(qsizetype bytes, int maxLines = -1) {
    static const char* const lines[] = {
        "start%d:\tmov\tax, @data\t; set up the data segment\r\n",
        "\tmov\tds, ax\r\n",
        "msg%d\tdb\t'Hello, world!', 0Dh, 0Ah, '$'\r\n",
        "\tcall\tprint%d\t; \xE4\xB8\xAD\xE6\x96\x87 comment\r\n",
        "\tcmp\tcx, 10\r\n",
        "\tjne\tstart%d\r\n",
        "; a whole-line comment about line %d\r\n",
    };
    QByteArray text;
    text.reserve(bytes + 100);
    for (int i = 0; text.size() < bytes && (maxLines < 0 || i < maxLines); ++i)
        text += QByteArray(lines[i % 7]).replace("%d", QByteArray::number(i));
    return text;
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMegabytes(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ')[0].toDouble() / 1024;
    return -1;
}

// The peak resident size starts again from the current one.
void ResetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Runs the event loop until it has nothing left to do: until a tenth of a second passes
// with (almost) no processor time used. Scintilla's work in idle time (wrapping the lines)
// keeps it busy until done. Returns when the quiet tenth began, in ms from `since`.
double RunUntilIdle(const QElapsedTimer& since) {
    for (int slice = 0; slice < 600; ++slice) {
        const double began = double(since.nsecsElapsed()) / 1e6;
        const double cpu = CpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        if (CpuSeconds() - cpu < 0.005) return began;
    }
    return double(since.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A plain character key, pressed and released.
void TypeCharacter(CRichEditCtrl& edit, char c) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(edit.viewport(), &press);
    QApplication::sendEvent(edit.viewport(), &release);
}

// Times the view's change handler as the widget calls it.
class TimingSink : public IRichEditSink {
public:
    explicit TimingSink(CQuillView& view) : m_view(view) {}
    void OnChange() override {
        QElapsedTimer timer;
        timer.start();
        m_view.OnChange();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    void PreKeyDown(QKeyEvent* event) override { m_view.PreKeyDown(event); }
    void OnChar(int ch) override { m_view.OnChar(ch); }
    std::vector<double> samples;

private:
    CQuillView& m_view;
};

} // namespace

int main(int argc, char** argv) {
    // Settings of its own: the stored word wrap of an earlier run must not decide this one,
    // and the user's settings stay untouched.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    CQuillApp app;
    QTemporaryDir dir;
    const QString bigPath = dir.filePath("big.asm");
    const QByteArray big = MakeSource(
        qgetenv("BENCH_BYTES").isEmpty() ? 10 * 1024 * 1024 : qgetenv("BENCH_BYTES").toLongLong());
    {
        QFile file(bigPath);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(big);
    }

    CQuillDoc doc;
    CQuillView view;
    view.SetDocument(&doc);
    doc.SetView(&view);
    QMainWindow window;
    window.setCentralWidget(view.GetWidget());
    window.resize(800, 600);
    window.show();
    view.OnInitialUpdate();
    if (qEnvironmentVariableIsSet("BENCH_NOWRAP")) view.OnEditAutoWrap();

    // The first open as a user meets it: from the command to a usable window, then on
    // until the event loop is idle, with the processor time and the peak memory it took.
    {
        QElapsedTimer settle;
        settle.start();
        RunUntilIdle(settle);
    }
    {
        ResetPeakMemory();
        const double rssBefore = StatusMegabytes("VmRSS");
        const double cpuBefore = CpuSeconds();
        QElapsedTimer timer;
        timer.start();
        view.LoadFile(bigPath);
        QApplication::processEvents(); // the first paint
        const double usable = double(timer.nsecsElapsed()) / 1e6;
        const double idle = RunUntilIdle(timer);
        // The quiet tenth of a second that ends the wait is not counted.
        const double cpu = CpuSeconds() - cpuBefore;
        std::printf("10 MB source, first open with word wrap %s\n",
                    view.m_nWordWrap ? "on" : "off");
        std::printf("  usable (loaded, coloured, painted) after  %8.1f ms\n", usable);
        std::printf("  event loop idle after                     %8.1f ms\n", idle);
        std::printf("  processor time until idle                 %8.1f ms\n", cpu * 1000);
        std::printf("  peak memory %6.1f MB (%+.1f MB over the %.1f MB before the open)\n",
                    StatusMegabytes("VmHWM"), StatusMegabytes("VmHWM") - rssBefore, rssBefore);
        std::printf("  memory when idle %6.1f MB\n", StatusMegabytes("VmRSS"));
    }

    std::vector<double> open, settle, recolor;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        view.LoadFile(bigPath);
        open.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QApplication::processEvents();
        settle.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        view.RecolorAll();
        QApplication::processEvents();
        recolor.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("10 MB source (%lld bytes, %d lines)\n", static_cast<long long>(big.size()),
                int(view.GetRichEditCtrl().GetLineCount()));
    std::printf("  open + RecolorAll          median %8.1f ms\n", Median(open));
    std::printf("  first paint after open     median %8.1f ms\n", Median(settle));
    std::printf("  RecolorAll alone           median %8.1f ms\n", Median(recolor));

    // Scintilla's own assembly lexer (QScintilla 2.13 has no QsciLexer class for it; the
    // built-in "asm" lexer is set up through the Scintilla messages).
    {
        QsciScintilla lexed;
        lexed.setUtf8(true);
        lexed.setEolMode(QsciScintilla::EolMac);
        lexed.resize(800, 600);
        lexed.show();
        std::vector<double> lex;
        for (int run = 0; run < 5; ++run) {
            lexed.SendScintilla(QsciScintillaBase::SCI_SETLEXER, 0UL);
            lexed.SendScintilla(QsciScintillaBase::SCI_SETTEXT, big.constData());
            QElapsedTimer timer;
            timer.start();
            lexed.SendScintilla(QsciScintillaBase::SCI_SETLEXER,
                                static_cast<unsigned long>(QsciScintillaBase::SCLEX_ASM));
            lexed.SendScintilla(QsciScintillaBase::SCI_SETKEYWORDS, 0UL,
                                "mov call cmp jne int push pop ret add sub");
            lexed.SendScintilla(QsciScintillaBase::SCI_SETKEYWORDS, 3UL, "db dw segment ends end");
            lexed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
            QApplication::processEvents();
            lex.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("  Scintilla asm lexer, whole text  median %8.1f ms\n", Median(lex));
    }

    // Typing into a 100,000-line source: the change handler per keystroke.
    const QByteArray large = MakeSource(1LL << 30, 100000); // 100,000 lines
    if (large.count('\n') != 100000) return 1;
    view.GetRichEditCtrl().SetWindowText(ToWidgetLineBreaks(large));
    view.RecolorAll();
    CRichEditCtrl& edit = view.GetRichEditCtrl();
    const int sourceLines = int(large.count('\n'));
    edit.SetSel(edit.LineIndex(50000), edit.LineIndex(50000));
    TimingSink sink(view);
    edit.SetSink(&sink);
    QElapsedTimer typing;
    typing.start();
    const char* keys = "mov ax, bx ; typed text 'quoted' ";
    for (int i = 0; i < 1000; ++i) {
        const char c = keys[i % 34];
        if (i % 100 == 99) {
            QTest::keyClick(edit.viewport(), Qt::Key_Return);
        } else {
            TypeCharacter(edit, c);
        }
    }
    const double typingMs = double(typing.nsecsElapsed()) / 1e6;
    // The same typing as a user sees it: every keystroke is painted before the next.
    std::vector<double> painted;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        TypeCharacter(edit, keys[i % 34]);
        edit.viewport()->repaint();
        painted.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    edit.SetSink(&view);
    // Completion scans the whole text for its labels each time it offers a list.
    std::vector<double> labelScan;
    qsizetype labels = 0;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        labels = view.LabelsOfText().size();
        labelScan.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("100,000-line source (%d lines), 1,000 keystrokes at line 50,000\n", sourceLines);
    std::printf("  change handler             median %8.4f ms, max %8.4f ms\n",
                Median(sink.samples), *std::max_element(sink.samples.begin(), sink.samples.end()));
    std::printf("  whole keystroke            mean   %8.4f ms\n", typingMs / 1000);
    std::printf("  keystroke and its repaint  median %8.4f ms\n", Median(painted));
    std::printf("  completion's label scan    median %8.1f ms (%lld labels)\n", Median(labelScan),
                static_cast<long long>(labels));

    // Replace All of a frequent word over the whole 100,000-line source, its Undo, and a
    // keystroke afterwards (wrap as set above).
    {
        edit.SetWindowText(ToWidgetLineBreaks(large));
        view.RecolorAll();
        QApplication::processEvents();
        edit.SetSel(0, 0);
        QElapsedTimer timer;
        timer.start();
        view.OnReplaceAll(QStringLiteral("mov"), QStringLiteral("movw"), false, true);
        QApplication::processEvents();
        const double replaceMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        view.OnEditUndo();
        QApplication::processEvents();
        const double undoMs = double(timer.nsecsElapsed()) / 1e6;
        edit.SetSel(edit.LineIndex(50000), edit.LineIndex(50000));
        std::vector<double> after;
        for (int i = 0; i < 100; ++i) {
            timer.restart();
            TypeCharacter(edit, keys[i % 34]);
            edit.viewport()->repaint();
            after.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("100,000-line source, word wrap %s\n", view.m_nWordWrap ? "on" : "off");
        std::printf("  Replace All of mov (%d lines)     %8.1f ms\n", sourceLines, replaceMs);
        std::printf("  its Undo                          %8.1f ms\n", undoMs);
        std::printf("  keystroke and repaint afterwards  median %8.4f ms\n", Median(after));
    }
    view.SetDocument(nullptr);
    return 0;
}
