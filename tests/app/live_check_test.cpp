// Checking as the user types: the marks come once typing pauses and go with the fix, the
// student's folder gets nothing, and switched off nothing is checked.

#include "app/app_ids.h"
#include "build/live_check.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"
#include "platform/cmd_ui.h"
#include "shell_fixture.h"
#include "support/qt_files.h"

#include <QDir>

namespace {
const QByteArray kProgram = "code segment\r\n"
                            "assume cs:code\r\n"
                            "start: mov ax,1\r\n"
                            "mov ah,4ch\r\n"
                            "int 21h\r\n"
                            "code ends\r\n"
                            "end start\r\n";
constexpr int kCheckWaitMs = 15000;
} // namespace

class LiveCheckTest : public QObject {
    Q_OBJECT

    static CRichEditCtrl* EditorOf(CMainFrame* frame) {
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        return view ? &view->GetRichEditCtrl() : nullptr;
    }
    static CMainFrame* StartWith(ShellFixture& shell) {
        CMainFrame* frame = shell.Start({shell.WriteSource("prog.asm", kProgram)});
        if (!frame || !QTest::qWaitForWindowActive(frame)) return nullptr;
        g_appDirectory = QStringLiteral(QUILL_BIN_DIR); // the assembler built beside the IDE
        return frame;
    }
    static void CaretToEndOfLine(CRichEditCtrl* edit, int line) {
        const int pos = edit->LineIndex(line) + edit->LineLength(line);
        edit->SetSel(pos, pos);
    }

private slots:
    void init() { ShellFixture::ClearSettings(); }

    void typedErrorIsMarkedAndItsFixUnmarks() {
        ShellFixture shell;
        CMainFrame* frame = StartWith(shell);
        QVERIFY(frame);
        CRichEditCtrl* edit = EditorOf(frame);
        CLiveCheck* check = frame->LiveCheck();
        QVERIFY(edit && check && check->IsEnabled()); // on by default
        const QStringList before =
            QDir(shell.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

        CaretToEndOfLine(edit, 2);
        int done = check->ChecksDone();
        QTest::keyClicks(edit, ",zz");
        QVERIFY(check->Scheduled());
        TRY_VERIFY_WITH_TIMEOUT(check->ChecksDone() > done && !edit->LiveMarks().Empty(),
                                kCheckWaitMs);
        QCOMPARE(edit->LiveMarks().KindAt(2), 2);
        QCOMPARE(edit->LiveMarks().Lines(), std::vector<std::int32_t>{2});
        QVERIFY(edit->LiveMarks().UnderlinedAt(edit->LineIndex(2) + 1));
        QVERIFY(!edit->LiveMarks().UnderlinedAt(edit->LineIndex(3) + 1));
        QVERIFY2(edit->LiveMarks().MessageAt(2).contains(QStringLiteral("**Error**")),
                 qPrintable(edit->LiveMarks().MessageAt(2)));
        // The mark moves with its line, and F4 goes to it from anywhere.
        edit->SetSel(0, 0);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->LiveMarks().KindAt(3), 2);
        edit->SetSel(edit->LineIndex(5), edit->LineIndex(5));
        QTest::keyClick(frame->windowHandle(), Qt::Key_F4);
        QCOMPARE(edit->LineFromChar(-1), 3);
        edit->SetSel(0, 0);
        QTest::keyClick(frame->windowHandle(), Qt::Key_F4, Qt::ShiftModifier);
        QCOMPARE(edit->LineFromChar(-1), 3); // round the start

        CaretToEndOfLine(edit, 3);
        done = check->ChecksDone();
        for (int i = 0; i < 3; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
        TRY_VERIFY_WITH_TIMEOUT(check->ChecksDone() > done && edit->LiveMarks().Empty(),
                                kCheckWaitMs);
        QCOMPARE(edit->LiveMarks().KindAt(3), 0);

        // Nothing was saved or written beside the source.
        QCOMPARE(QDir(shell.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
        QCOMPARE(ReadAll(shell.dir.filePath("prog.asm")), kProgram);
    }

    void switchedOffNothingIsChecked() {
        {
            ShellFixture shell;
            CMainFrame* frame = StartWith(shell);
            QVERIFY(frame);
            CLiveCheck* check = frame->LiveCheck();
            QVERIFY(check);
            CTestCmdUI ui(app_ids::ID_VIEW_LIVECHECK);
            QVERIFY(frame->OnCmdMsg(app_ids::ID_VIEW_LIVECHECK, &ui));
            QCOMPARE(ui.m_nCheck, 1);
            QVERIFY(frame->OnCmdMsg(app_ids::ID_VIEW_LIVECHECK, nullptr)); // off
            QVERIFY(!check->IsEnabled());
            CRichEditCtrl* edit = EditorOf(frame);
            CaretToEndOfLine(edit, 2);
            QTest::keyClicks(edit, ",zz");
            QVERIFY(!check->Scheduled());
            QVERIFY(edit->LiveMarks().Empty());
            shell.Stop();
        }
        ShellFixture again; // the choice is kept
        CMainFrame* frame = StartWith(again);
        QVERIFY(frame && frame->LiveCheck());
        QVERIFY(!frame->LiveCheck()->IsEnabled());
    }
};

QTEST_MAIN(LiveCheckTest)
#include "live_check_test.moc"
