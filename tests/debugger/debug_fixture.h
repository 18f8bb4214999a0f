#pragma once
// The real IDE with the stand-in adapter: the build fixture's program folder (the real
// relay, stand-in tools) and a scripted adapter started in place of "debug --dap", with
// the log of every request it got.

#include "../build/build_fixture.h"
#include "debugger/core/json.h"
#include "debugger/debug_commands.h"
#include "debugger/debug_ids.h"

#include <QFile>
#include <QTest>

// A course-style program: a data segment, a call and a return to DOS. Lines from 1.
inline const QByteArray kHelloSource = "; hello\r\n"                // 1
                                       "data segment\r\n"           // 2
                                       "msg db 'Hello$'\r\n"        // 3
                                       "data ends\r\n"              // 4
                                       "code segment\r\n"           // 5
                                       "start:\r\n"                 // 6
                                       "    mov ax, data\r\n"       // 7
                                       "    mov ds, ax\r\n"         // 8
                                       "    call print\r\n"         // 9
                                       "    mov ax, 4c00h\r\n"      // 10
                                       "    int 21h\r\n"            // 11
                                       "print:\r\n"                 // 12
                                       "    mov dx, offset msg\r\n" // 13
                                       "    mov ah, 9\r\n"          // 14
                                       "    int 21h\r\n"            // 15
                                       "    ret\r\n"                // 16
                                       "code ends\r\n"              // 17
                                       "end start\r\n";             // 18

// The program's run as the stand-in adapter plays it.
inline const char* const kHelloScript = R"js({
  "exitCode": 0,
  "expressions": {"msg": "0B3C:0000", "ds:0": "0B3C:0000", "ss:sp": "0B4C:00FC"},
  "memory": {"0B3C:0000": "48656C6C6F24000000000000000000000000000000000000",
             "0B4C:00FC": "0C00050100000000"},
  "data": [{"name": "msg", "value": "'Hello$'", "memoryReference": "0B3C:0000"}],
  "symbols": {"000C": {"symbol": "start", "line": 10}},
  "states": [
    {"line": 7, "regs": {"AX": "0000", "CS": "0B4D", "IP": "0000"}},
    {"line": 8, "regs": {"AX": "0B3C", "IP": "0003"}},
    {"line": 9, "regs": {"DS": "0B3C", "IP": "0005"}},
    {"line": 13, "depth": 1, "regs": {"SP": "FFFC", "IP": "0010"}},
    {"line": 14, "depth": 1, "regs": {"DX": "0000", "IP": "0013"}, "flags": {"ZF": "ZR"}},
    {"line": 15, "depth": 1, "regs": {"AX": "0900", "IP": "0015"}, "memory": {"0B3C:0000": "4A"}},
    {"line": 16, "depth": 1, "print": "Hello", "regs": {"IP": "0017"}},
    {"line": 10, "regs": {"SP": "FFFE", "IP": "0008"}},
    {"line": 11, "regs": {"AX": "4C00", "IP": "000B"}}
  ]
})js";

class DebugFixture : public BuildFixture {
public:
    explicit DebugFixture(const char* script = kHelloScript,
                          const QByteArray& source = kHelloSource)
        : BuildFixture(source) {
        scriptPath = bin + QStringLiteral("/script.json");
        logPath = bin + QStringLiteral("/adapter.log");
        WriteFile(scriptPath, script);
        SetToolOutput("tasm.exe", "Assembling file:   hello.asm\n");
        SetToolOutput("tlink.exe", "");
        Adapt();
    }

    // The stand-in adapter for the frame there is now (after a restart of the IDE too).
    void Adapt() {
        frame = app->GetMainFrame();
        if (CLiveCheck* check = frame->LiveCheck()) check->SetEnabled(false); // as in builds
        g_appDirectory = bin; // a new frame sets its own
        frame->BuildCommands()->SetWaits(kTestWaits);
        Debug()->SetAdapterCommand(QStringLiteral(FAKE_ADAPTER), {scriptPath, logPath});
        view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        doc = view->GetDocument();
        frame->resize(1000, 700);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
    }

    CDebugCommands* Debug() const { return frame->DebugCommands(); }
    CRichEditCtrl& Edit() const { return view->GetRichEditCtrl(); }
    std::vector<std::int32_t> Breakpoints() const { return Edit().DebugMarks().Breakpoints(); }

    // A key as the user presses it, at the editor.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Edit().setFocus();
        QTest::keyClick(Edit().viewport(), key, modifiers);
    }
    void CaretToLine(int line) { // from 1
        Edit().SetSel(Edit().LineIndex(line - 1), Edit().LineIndex(line - 1));
    }
    // A click in the breakpoint margin beside `line` (from 1).
    void ClickMargin(int line) {
        CRichEditCtrl& edit = Edit();
        const long pos = edit.LineIndex(line - 1);
        const long y = edit.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos);
        const long height = edit.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL);
        const QPoint at(edit.DebugMarks().MarginLeft() + edit.DebugMarks().MarginWidth() / 2,
                        static_cast<int>(y + height / 2));
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // F5 and wait until the program has stopped with every pane's answer in.
    bool StopsAt(int line) {
        return WaitFor([&] { return Debug()->PanesUpToDate() && Debug()->CurrentLine() == line; },
                       8000);
    }

    // The requests the adapter got, one JSON each.
    std::vector<dbg::Json> Requests() const {
        std::vector<dbg::Json> out;
        for (const QByteArray& line : ReadFile(logPath).split('\n'))
            if (auto json = dbg::ParseJson(line.toStdString())) out.push_back(*json);
        return out;
    }
    dbg::Json LastRequest(const std::string& command) const {
        const auto all = Requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (dbg::AsString(dbg::At(*it, "command")) == command) return *it;
        return {};
    }
    static bool ProcessAlive(qint64 pid) {
        if (pid <= 0) return false;
        const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype nameEnd = stat.lastIndexOf(')');
        return nameEnd > 0 && stat.size() > nameEnd + 2 && stat[nameEnd + 2] != 'Z';
    }

    QString scriptPath;
    QString logPath;
};
