// The main frame: its menus, toolbar, status bar and output bar, the output-bar toggle,
// the recent-file list, dropped files and the persistence of placement and layout.
#include "app/app_ids.h"
#include "build/build_ids.h"
#include "debugger/debug_ids.h"
#include "editor/editor_ids.h"
#include "platform/standard_ids.h"
#include "shell_fixture.h"

#include "app/artwork.h"
#include "build/build_commands.h"
#include "build/output_bar.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/app_directory.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/status_bar.h"
#include "platform/tool_bar.h"

#include "relay/relay_sender.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "help/help_window.h"

using namespace afx_ids;
using namespace app_ids;
using namespace build_ids;
using namespace debug_ids;
using namespace editor_ids;

class FrameTest : public QObject {
    Q_OBJECT

    CMainFrame* StartWithFile(ShellFixture& shell) {
        // Other tests lean on this text: the help test expects the caret to start on "mov", and
        // the disabled-key test expects one line with nothing to undo. Change it only together
        // with them.
        return shell.Start({shell.WriteSource("prog.asm", "mov ax, bx\r\n")});
    }
    // Gives the first action of the menu that carries the command id, or null when the menu has
    // none.
    static QAction* ItemOf(QMenu* menu, unsigned id, CMainFrame* frame) {
        for (QAction* action : menu->actions())
            if (frame->CommandIdOf(action) == id) return action;
        return nullptr;
    }

    // The frame of a shell started with prog.asm that all the rows of the current test
    // share (each row leaves it as it found it, or puts it back); it goes before the
    // next test starts.
    CMainFrame* SharedFrame() {
        // The shell is made when the first row asks for it. If that start failed, the fixture is
        // kept with `started` false, so the later rows get null at once instead of trying again.
        if (!m_sharedShell) {
            m_sharedShell = std::make_unique<ShellFixture>();
            m_sharedBy = QTest::currentTestFunction();
            StartWithFile(*m_sharedShell);
        }
        return m_sharedShell->started ? m_sharedShell->app->GetMainFrame() : nullptr;
    }
    std::unique_ptr<ShellFixture> m_sharedShell;
    // Compared in init with the running test's name; QtTest calls init before each row, and the
    // name stays the same from one row to the next.
    QByteArray m_sharedBy; // the test whose rows share it

private slots:
    void init() {
        // The old shell must go before the settings are cleared: a closing frame saves its
        // placement and bar layout, and those would otherwise leak into the next test.
        if (m_sharedShell && m_sharedBy != QTest::currentTestFunction()) m_sharedShell.reset();
        ShellFixture::ClearSettings();
    }
    // No init follows the last test, so a shell it shared would still be there, for instance when
    // a single test is chosen on the command line.
    void cleanupTestCase() { m_sharedShell.reset(); }

    // F1 in the editor, a real key press: the help window shows the page of what the
    // caret stands on, and the index elsewhere; it does not take the editor's place.
    void f1ShowsTheHelpOfTheWordUnderTheCaret_data() {
        QTest::addColumn<QByteArray>("caretBefore"); // on the source's last line
        QTest::addColumn<QString>("page");
        QTest::newRow("instruction") << QByteArray("ov dl") << "MOV";
        QTest::newRow("register: the page of DX, DH and DL") << QByteArray("l, 'A'") << "DX";
        QTest::newRow("DOS service chosen by AH") << QByteArray("nt 21h") << "INT 21H AH=02H";
        QTest::newRow("a label has no page: says so") << QByteArray("done") << "";
        QTest::newRow("blank: the index") << QByteArray("\t") << "INDEX";
    }
    void f1ShowsTheHelpOfTheWordUnderTheCaret() {
        QFETCH(QByteArray, caretBefore);
        QFETCH(QString, page);
        ShellFixture shell;
        const QByteArray source = "    mov ah, 2\r\n    mov dl, 'A'\r\n    int 21h\r\n\tdone";
        CMainFrame* frame = shell.Start({shell.WriteSource("help.asm", source)});
        QVERIFY(frame);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        CRichEditCtrl& edit = view->GetRichEditCtrl();
        const QByteArray text = edit.StreamOut();
        // The first place after the line the row is about; "\t" finds the tab itself.
        int at = text.lastIndexOf(caretBefore);
        if (caretBefore == "ov dl") at = text.indexOf(caretBefore);
        if (caretBefore == "l, 'A'") at = text.indexOf(caretBefore);
        QVERIFY(at >= 0);
        edit.SetSel(at, at);
        edit.setFocus();
        QTest::keyClick(edit.viewport(), Qt::Key_F1);
        CHelpWnd* help = frame->HelpWindow();
        QVERIFY(help);
        TRY_VERIFY(help->isVisible());
        QCOMPARE(help->CurrentKey(), page);
        QVERIFY(!help->isModal());
        QVERIFY(!help->Browser()->toPlainText().isEmpty());
        QCOMPARE(frame->centralWidget(), static_cast<QWidget*>(&edit)); // the editor stays
        QVERIFY(help->windowTitle().startsWith(QStringLiteral("Quill 帮助")));
        // Beside the editor's text, not over the caret the student is looking at.
        const QPoint caret = edit.viewport()->mapToGlobal(QPoint(
            int(edit.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, long(at))),
            int(edit.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, long(at)))));
        QVERIFY(!help->frameGeometry().contains(caret));
    }

    // F1 on a misspelt word: the window says there is no page and offers the nearest
    // words as links, which lead to their pages.
    void f1OnAWordWithNoPageOffersTheClosestWords() {
        ShellFixture shell;
        CMainFrame* frame = shell.Start({shell.WriteSource("typo.asm", "\tmvo ax, bx\r\n")});
        QVERIFY(frame);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        CRichEditCtrl& edit = view->GetRichEditCtrl();
        edit.SetSel(2, 2);
        QTest::keyClick(edit.viewport(), Qt::Key_F1);
        CHelpWnd* help = frame->HelpWindow();
        QVERIFY(help);
        TRY_VERIFY(help->isVisible());
        QCOMPARE(help->CurrentKey(), QString());
        const QString shown = help->Browser()->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("没有“MVO”的帮助页")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("MOV")) && shown.contains(QStringLiteral("MOVS")),
                 qPrintable(shown));
        QVERIFY(help->Browser()->toHtml().contains(QStringLiteral("help:MOVS")));
        emit help->Browser()->anchorClicked(QUrl(QStringLiteral("help:MOVS")));
        QCOMPARE(help->CurrentKey(), QStringLiteral("MOVS"));
    }

    void helpLinksLeadToOtherPages() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        frame->OnHelpTopic(); // caret at the text's start, on "mov"
        CHelpWnd* help = frame->HelpWindow();
        QVERIFY(help);
        QCOMPARE(help->CurrentKey(), QStringLiteral("MOV"));
        // An empty topic asks for the index, whatever page is shown at the time.
        help->ShowTopic(QString());
        QCOMPARE(help->CurrentKey(), QStringLiteral("INDEX"));
        // Emitting the browser's signal stands for a click on a link. The topic is percent-encoded
        // in the address: "INT%2021H" is "INT 21H", and in the link further down "%3D" is the "="
        // of "AH=09H".
        emit help->Browser()->anchorClicked(QUrl(QStringLiteral("help:INT%2021H")));
        QCOMPARE(help->CurrentKey(), QStringLiteral("INT 21H"));
        QVERIFY(help->Browser()->toPlainText().contains(QStringLiteral("DOS 功能调用")));
        emit help->Browser()->anchorClicked(QUrl(QStringLiteral("help:INT%2021H%20AH%3D09H")));
        QCOMPARE(help->CurrentKey(), QStringLiteral("INT 21H AH=09H"));
        // Markdown is used here because it keeps the targets of links; plain text would show only
        // their words.
        QVERIFY(help->Browser()->toMarkdown().contains(QStringLiteral("(help:INDEX)")));
        help->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(help));
        QTest::keyClick(help->Browser(), Qt::Key_Escape);
        // Escape hides the window and does not destroy it, so its browser can still be read below.
        QVERIFY(help->isHidden());
        QVERIFY(
            help->Browser()->toPlainText().contains(QStringLiteral("Quill 的运行程序： 支持")) ||
            help->Browser()->toPlainText().contains(QStringLiteral("Quill 的运行程序：支持")));
    }

    void freshStartHasTheDefaultLayout() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QVERIFY(!(frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)));
        // Three quarters of the screen's free area in each direction: 1280 x 800 gives 960 x 600.
        QCOMPARE(frame->size(), frame->screen()->availableGeometry().size() * 3 / 4);
        QCOMPARE(frame->toolBarArea(frame->m_wndToolBar), Qt::TopToolBarArea);
        QCOMPARE(frame->dockWidgetArea(frame->m_wndLogBar), Qt::BottomDockWidgetArea);
        QVERIFY(frame->m_wndToolBar->isVisible());
        QVERIFY(frame->m_wndStatusBar->isVisible());
        QVERIFY(frame->m_wndLogBar->isVisible());
        QCOMPARE(frame->m_wndLogBar->windowTitle(), QString("Log Bar"));
        // The number is part of the settings key as well: the layout tests read the bar's sizes
        // under "LogBarState-SCBar-123". A change here would lose the layouts already saved.
        QCOMPARE(frame->m_wndLogBar->GetDlgCtrlID(), 123u);
        // The toolbar and status bar carry the same ids as the View menu commands that show and
        // hide them.
        QCOMPARE(frame->m_wndToolBar->GetDlgCtrlID(), 59392u);
        QCOMPARE(frame->m_wndStatusBar->GetDlgCtrlID(), 59393u);
        QCOMPARE(frame->windowTitle(), QString("prog.asm - Quill"));
        QCOMPARE(g_appDirectory, QCoreApplication::applicationDirPath());
        QVERIFY(!g_appDirectory.endsWith('/'));
    }

    void menusMatchTheCommandTable_data() {
        QTest::addColumn<QString>("popup"); // empty: the toolbar
        QTest::addColumn<int>("position");  // in the popup, separators counted
        QTest::addColumn<unsigned>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys"); // the action's accelerators, portable text
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("tooltip");
        struct Row {
            const char* popup;
            int position;
            unsigned id;
            const char* text;
            const char* keys;
            const char* prompt;
            const char* tooltip;
        };
        const Row rows[] = {
            {"文件(&F)", 0, ID_FILE_NEW, "新建(&N)\tCtrl+N", "Ctrl+N", "建立新文档", "新建"},
            {"文件(&F)", 1, ID_FILE_OPEN, "打开(&O)...\tCtrl+O", "Ctrl+O", "打开一个现有文档",
             "打开"},
            {"文件(&F)", 2, ID_FILE_SAVE, "保存(&S)\tCtrl+S", "Ctrl+S", "保存活动文档", "保存"},
            {"文件(&F)", 3, ID_FILE_SAVE_AS, "另存为(&A)...", "", "将活动文档以一个新文件名保存",
             "另存为"},
            {"文件(&F)", 7, ID_APP_EXIT, "退出(&X)", "", "退出应用程序；提示保存文档", "退出"},
            {"编辑(&E)", 0, ID_EDIT_UNDO, "撤消(&U)\tCtrl+U", "Ctrl+U; Alt+Backspace",
             "撤消最后一步操作", "撤消"},
            {"编辑(&E)", 1, ID_EDIT_REDO, "重做(&D)\tCtrl+D", "Ctrl+D", "重新执行先前已撤消的操作",
             "重新执行"},
            {"编辑(&E)", 3, ID_EDIT_CUT, "剪切(&X)\tCtrl+X", "Ctrl+X; Shift+Del",
             "剪切被选对象并将其置于剪贴板上", "剪切"},
            {"编辑(&E)", 4, ID_EDIT_COPY, "复制(&C)\tCtrl+C", "Ctrl+C; Ctrl+Ins",
             "复制被选对象并将其置于剪贴板上", "复制"},
            {"编辑(&E)", 5, ID_EDIT_PASTE, "粘贴(&P)\tCtrl+V", "Ctrl+V; Shift+Ins",
             "插入剪贴板内容", "粘贴"},
            {"编辑(&E)", 7, ID_EDIT_FIND, "查找(&F)...\tCtrl+F", "Ctrl+F", "查找指定的正文",
             "查找"},
            {"编辑(&E)", 8, ID_EDIT_REPLACE, "替换(&R)...\tCtrl+R", "Ctrl+R",
             "用不同的正文替换指定的正文", "替换"},
            {"编辑(&E)", 9, ID_EDIT_GOTOLINE, "转到行(&G)...\tCtrl+G", "Ctrl+G",
             "将插入点移到指定的行", "转到行"},
            {"编辑(&E)", 10, ID_NEXT_MESSAGE, "下一个错误(&N)\tF4", "F4",
             "转到下一个有错误或警告的行", "下一个错误"},
            {"编辑(&E)", 11, ID_PREV_MESSAGE, "上一个错误(&V)\tShift+F4", "Shift+F4",
             "转到上一个有错误或警告的行", "上一个错误"},
            {"编辑(&E)", 12, ID_EDIT_AUTOWRAP, "自动换行(&W)\tCtrl+W", "Ctrl+W", "改变换行模式",
             "换行模式"},
            {"建立", 0, ID_BUILD_COMPILE, "编译", "", "编译当前文件", "编译"},
            {"建立", 1, ID_BUILD_LINK, "连接", "", "连接当前项目", "连接"},
            {"建立", 2, ID_BUILD_RUN, "运行", "", "运行当前程序", "运行"},
            {"建立", 4, ID_BUILD_ALL, "全部(&F7)", "F7", "编译、连接并执行当前程序", "建立并执行"},
            {"调试(&D)", 0, ID_DEBUG_GO, "开始调试(&S)\tF5", "F5",
             "开始调试当前程序，或让停下的程序继续运行", "开始调试/继续"},
            {"调试(&D)", 1, ID_DEBUG_STEP_OVER, "逐过程(&O)\tF10", "F10",
             "执行一行，调用的子程序一次执行完", "逐过程"},
            {"调试(&D)", 2, ID_DEBUG_STEP_INTO, "逐语句(&I)\tF11", "F11",
             "执行一行，进入调用的子程序", "逐语句"},
            {"调试(&D)", 3, ID_DEBUG_STEP_OUT, "跳出(&T)\tShift+F11", "Shift+F11",
             "运行到当前子程序返回为止", "跳出"},
            {"调试(&D)", 4, ID_DEBUG_RUN_TO_CURSOR, "运行到光标处(&C)\tCtrl+F10", "Ctrl+F10",
             "运行到插入点所在的行", "运行到光标处"},
            {"调试(&D)", 6, ID_DEBUG_TOGGLE_BREAKPOINT, "切换断点(&B)\tF9", "F9",
             "在插入点所在的行设置或取消断点", "切换断点"},
            {"调试(&D)", 7, ID_DEBUG_CLEAR_BREAKPOINTS, "删除全部断点(&A)\tCtrl+Shift+F9",
             "Ctrl+Shift+F9", "删除当前文件的全部断点", "删除全部断点"},
            {"调试(&D)", 9, ID_DEBUG_RESTART, "重新开始(&R)\tCtrl+Shift+F5", "Ctrl+Shift+F5",
             "从头重新运行正在调试的程序", "重新开始"},
            {"调试(&D)", 10, ID_DEBUG_STOP, "停止调试(&E)\tShift+F5", "Shift+F5",
             "结束正在调试的程序", "停止调试"},
            {"调试(&D)", 12, ID_BUILD_DEBUG, "命令行调试(DEBUG)(&D)", "",
             "在终端窗口中用命令行调试器 DEBUG 调试当前程序", "命令行调试"},
            {"查看(&V)", 0, ID_VIEW_FONT, "选择字体...", "", "选择显示字体", "字体"},
            {"查看(&V)", 1, ID_VIEW_CMDPROMPT, "命令提示符", "", "运行命令提示符", "命令提示符"},
            {"查看(&V)", 3, AFX_IDW_TOOLBAR, "工具栏(&T)", "", "显示或隐藏工具栏", "显隐工具栏"},
            {"查看(&V)", 4, AFX_IDW_STATUS_BAR, "状态栏(&S)", "", "显示或隐藏状态栏", "显隐状态栏"},
            {"查看(&V)", 5, ID_VIEW_OUTPUT, "输出栏(&I)", "Ctrl+I", "显示或隐藏输出窗口", "输出栏"},
            {"查看(&V)", 6, ID_VIEW_LINENUMBERS, "行号(&L)", "", "在编辑区左边显示或隐藏行号",
             "行号"},
            {"帮助(&H)", 0, ID_HELP_TOPIC, "指令帮助(&H)\tF1", "F1",
             "显示插入点处的指令、伪指令或中断功能的帮助", "帮助"},
            {"帮助(&H)", 2, ID_APP_ABOUT, "关于 Quill(&A)...", "", "显示程序信息，版本号和版权",
             "关于"},
            // On the toolbar only (position among its buttons and separators).
            {"", 11, ID_BUILD_BUILD, "", "", "建立并连接当前程序", "建立"},
        };
        for (const Row& row : rows)
            QTest::newRow(qPrintable(QString::number(row.id)))
                << QString::fromUtf8(row.popup) << row.position << row.id
                << QString::fromUtf8(row.text) << QString(row.keys) << QString::fromUtf8(row.prompt)
                << QString::fromUtf8(row.tooltip);
    }

    void menusMatchTheCommandTable() {
        QFETCH(QString, popup);
        QFETCH(int, position);
        QFETCH(unsigned, id);
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, prompt);
        QFETCH(QString, tooltip);
        CMainFrame* frame = SharedFrame(); // the rows only read its menus
        QVERIFY(frame);
        QWidget* menu = popup.isEmpty() ? static_cast<QWidget*>(frame->m_wndToolBar)
                                        : ShellFixture::PopupOf(frame, popup);
        QVERIFY2(menu, qPrintable(popup));
        // Checked before at(), which must not be given a position past the end; a menu that has
        // lost an item then fails cleanly.
        QVERIFY(position < menu->actions().size());
        QAction* action = menu->actions().at(position);
        QCOMPARE(frame->CommandIdOf(action), id);
        QCOMPARE(action->text(), text);
        // All the accelerators are compared at once, joined by "; " with the primary one first, as
        // in "Ctrl+X; Shift+Del". Portable text keeps the key names independent of the user's
        // language.
        QCOMPARE(QKeySequence::listToString(action->shortcuts(), QKeySequence::PortableText), keys);
        QCOMPARE(action->statusTip(), prompt);
        QCOMPARE(action->toolTip(), tooltip);
    }

    void menuBarLayout() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        QStringList titles;
        for (QAction* action : frame->menuBar()->actions()) titles << action->text();
        QCOMPARE(titles,
                 (QStringList{"文件(&F)", "编辑(&E)", "建立", "调试(&D)", "查看(&V)", "帮助(&H)"}));
        const QList<int> separators[] = {{4, 6}, {2, 6}, {3}, {5, 8, 11}, {2}, {1}};
        for (int i = 0; i < 6; ++i) {
            const QList<QAction*> items = frame->menuBar()->actions()[i]->menu()->actions();
            QList<int> found;
            for (int j = 0; j < items.size(); ++j)
                if (items[j]->isSeparator()) found << j;
            QCOMPARE(found, separators[i]);
        }
        // With no recent files the greyed place-holder stands in their place.
        QAction* placeholder = frame->FileMenu()->actions().at(5);
        QCOMPARE(placeholder->text(), QString("最近文件"));
        QVERIFY(placeholder->isVisible());
        QVERIFY(!placeholder->isEnabled());
    }

    void toolbarAndStatusBar() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        const QList<unsigned> buttons{
            ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT,    ID_EDIT_COPY, ID_EDIT_PASTE,
            0,           ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_BUILD_BUILD, ID_BUILD_ALL, 0,
            ID_EDIT_FIND};
        QCOMPARE(frame->m_wndToolBar->ButtonIds(), buttons);
        QCOMPARE(frame->m_wndToolBar->iconSize(), QSize(16, 15));
        // One strip of 11 images of 16 x 15, cut in button order.
        const QPixmap strip = ToolbarStrip();
        QCOMPARE(strip.size(), QSize(176, 15));
        int image = 0;
        for (QAction* action : frame->m_wndToolBar->actions()) {
            if (action->isSeparator()) continue;
            const QImage shown = action->icon()
                                     .pixmap(QSize(16, 15))
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            const QImage cut =
                strip.copy(image * 16, 0, 16, 15).toImage().convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(shown == cut, qPrintable(QString("button %1").arg(image + 1)));
            ++image;
        }
        QCOMPARE(image, 11);

        CStatusBar* status = frame->m_wndStatusBar;
        QCOMPARE(status->GetCount(), 6);
        const unsigned ids[] = {
            0, 1, ID_INDICATOR_CAPS, ID_INDICATOR_OVR, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
        for (int i = 0; i < 6; ++i) QCOMPARE(status->GetItemID(i), ids[i]);
        QCOMPARE(status->GetPaneText(0), QString("就绪"));
        QCOMPARE(status->GetPaneText(3), QString("插入"));
        // 80 pixels at least, and room for a caret in a five-digit line.
        QVERIFY(status->PaneWidth(1) >= 80);
        QVERIFY(status->PaneWidth(1) >
                status->fontMetrics().horizontalAdvance(QStringLiteral("行:99999 列:999")));
        QVERIFY(status->PaneWidth(0) > status->PaneWidth(1));
    }

    void lockIndicatorsShowTheirTextOnlyWhileOn_data() {
        QTest::addColumn<unsigned>("id");
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("text");
        QTest::newRow("Caps Lock") << 59137u << 2 << "大写";
        QTest::newRow("Num Lock") << 59138u << 4 << "数字";
        QTest::newRow("Scroll Lock") << 59139u << 5 << "滚动";
    }

    void lockIndicatorsShowTheirTextOnlyWhileOn() {
        QFETCH(unsigned, id);
        QFETCH(int, pane);
        QFETCH(QString, text);
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        CStatusBar* status = frame->m_wndStatusBar;
        // Both states are set by hand, so the result does not depend on which locks are on at the
        // keyboard running the test.
        status->SetIndicatorOn(id, false);
        QCOMPARE(status->GetPaneText(pane), QString());
        status->SetIndicatorOn(id, true);
        QCOMPARE(status->GetPaneText(pane), text);
        // The pane is as wide as its text from the start, so it does not jump.
        QVERIFY(status->PaneWidth(pane) >= status->fontMetrics().horizontalAdvance(text));
        QCOMPARE(status->GetPaneText(3), QString("插入")); // the others are untouched
        status->SetIndicatorOn(id, false);
        QCOMPARE(status->GetPaneText(pane), QString());
    }

    void commandPromptShowsWhileAnItemIsHighlighted() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        QMenu* view = ShellFixture::PopupOf(frame, "查看(&V)");
        view->popup(frame->mapToGlobal(QPoint(10, 10)));
        TRY_VERIFY(view->isVisible());
        QAction* output = ItemOf(view, ID_VIEW_OUTPUT, frame);
        view->setActiveAction(output);
        TRY_COMPARE(frame->GetPaneText(0), QString("显示或隐藏输出窗口"));
        view->hide();
        TRY_COMPARE(frame->GetPaneText(0), QString("就绪"));
    }

    void ctrlIAndTheCloseButtonToggleTheOutputBar() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QMenu* view = ShellFixture::PopupOf(frame, "查看(&V)");
        QAction* item = ItemOf(view, ID_VIEW_OUTPUT, frame);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : frame;

        ShellFixture::OpenMenu(frame, view);
        QVERIFY(item->isChecked());
        QTest::keyClick(focus, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(frame->m_wndLogBar->isHidden());
        ShellFixture::OpenMenu(frame, view);
        QVERIFY(!item->isChecked());
        QTest::keyClick(focus, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(frame->m_wndLogBar->isVisible());
        ShellFixture::OpenMenu(frame, view);
        QVERIFY(item->isChecked());

        // The bar's own close button hides it too, and the check mark follows.
        QTest::mouseClick(frame->m_wndLogBar->CloseButton(), Qt::LeftButton);
        QVERIFY(frame->m_wndLogBar->isHidden());
        ShellFixture::OpenMenu(frame, view);
        QVERIFY(!item->isChecked());
        QTest::keyClick(focus, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(frame->m_wndLogBar->isVisible());
    }

    void acceleratorsReachTheirCommandsFromTheEditor_data() {
        QTest::addColumn<unsigned>("id");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Ctrl+U") << 57643u << QKeySequence("Ctrl+U");
        QTest::newRow("Alt+Backspace") << 57643u << QKeySequence("Alt+Backspace");
        QTest::newRow("Ctrl+D") << 57644u << QKeySequence("Ctrl+D");
        QTest::newRow("Ctrl+W") << 32781u << QKeySequence("Ctrl+W");
        QTest::newRow("Ctrl+I") << 32790u << QKeySequence("Ctrl+I");
        QTest::newRow("Shift+Delete") << 57635u << QKeySequence("Shift+Del");
        QTest::newRow("Ctrl+Insert") << 57634u << QKeySequence("Ctrl+Ins");
    }

    void acceleratorsReachTheirCommandsFromTheEditor() {
        QFETCH(unsigned, id);
        QFETCH(QKeySequence, key);
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        QWidget* editor = view->GetRichEditCtrl().viewport();
        view->GetRichEditCtrl().setFocus();
        // Something to undo, to redo and to cut or copy, so that every command is enabled.
        QTest::keyClicks(editor, "ab");
        QTest::keyClick(editor, Qt::Key_Backspace);
        // Undoing the Backspace leaves a deletion to redo and the typing still to undo. The
        // Shift+Left that follows selects one character for cut and copy.
        view->OnEditUndo();
        QTest::keyClick(editor, Qt::Key_Left, Qt::ShiftModifier);
        // Command states are refreshed when the application goes idle. The direct call does it
        // now, since a shortcut whose action is still disabled would not fire.
        frame->OnIdleUpdateCmdUI();
        QAction* action = frame->CommandAction(id);
        QVERIFY(action->isEnabled());
        // Here the commands really run. That is why the rows hold only commands that finish
        // without a dialog: undo, redo, wrapping, the output bar, cut and copy.
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::keySequence(editor, key);
        // A count of 0 would mean that the editor kept the key, or that two actions claimed it and
        // Qt found it ambiguous.
        QCOMPARE(triggered.count(), 1);
    }

    // Every key of the accelerator table, pressed in the editor, reaches its own command
    // (and no other): the editor's own bindings never take it first. The shortcut events
    // are caught at the actions, so the commands (dialogs, builds) do not run.
    void everyAcceleratorReachesItsCommand_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<unsigned>("id");
        const struct {
            const char* key;
            unsigned id;
        } rows[] = {
            {"Ctrl+C", ID_EDIT_COPY},
            {"Ctrl+D", ID_EDIT_REDO},
            {"Ctrl+F", ID_EDIT_FIND},
            {"Ctrl+I", ID_VIEW_OUTPUT},
            {"Ctrl+N", ID_FILE_NEW},
            {"Ctrl+O", ID_FILE_OPEN},
            {"Ctrl+R", ID_EDIT_REPLACE},
            {"Ctrl+S", ID_FILE_SAVE},
            {"Ctrl+U", ID_EDIT_UNDO},
            {"Ctrl+V", ID_EDIT_PASTE},
            {"Ctrl+W", ID_EDIT_AUTOWRAP},
            {"Ctrl+X", ID_EDIT_CUT},
            {"Alt+Backspace", ID_EDIT_UNDO},
            {"Shift+Del", ID_EDIT_CUT},
            {"F7", ID_BUILD_ALL},
            {"Ctrl+Ins", ID_EDIT_COPY},
            {"Shift+Ins", ID_EDIT_PASTE},
            {"Ctrl+G", ID_EDIT_GOTOLINE},
            {"F1", ID_HELP_TOPIC},
        };
        for (const auto& row : rows)
            QTest::newRow(row.key) << QKeySequence(QString::fromLatin1(row.key)) << row.id;
    }

    void everyAcceleratorReachesItsCommand() {
        QFETCH(QKeySequence, key);
        QFETCH(unsigned, id);
        CMainFrame* frame = SharedFrame();
        QVERIFY(frame);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        auto& edit = view->GetRichEditCtrl();
        // The text as the file was opened, with nothing to undo: the keys are caught before
        // their commands run, so only the typing below changes it.
        edit.SetWindowText("mov ax, bx\r\n");
        // The frame is shared, and the row before left its own typing in it. Text and modified
        // flag are both put back, so each row starts from the same state in whatever order the
        // rows run.
        view->GetDocument()->SetModifiedFlag(false);
        edit.SetSel(0, 0);
        edit.setFocus();
        // Something to undo, redo, cut, copy and paste, so that every command is enabled.
        QApplication::clipboard()->setText("db 1");
        QTest::keyClicks(edit.viewport(), "ab");
        QTest::keyClick(edit.viewport(), Qt::Key_Backspace);
        view->OnEditUndo();
        QTest::keyClick(edit.viewport(), Qt::Key_Left, Qt::ShiftModifier);
        frame->OnIdleUpdateCmdUI();
        QVERIFY2(frame->CommandAction(id)->isEnabled(), "the command is enabled");
        // Taken after the preparatory typing, so the comparison at the end sees only what the key
        // itself did.
        const QString text = edit.text();

        // Qt delivers a shortcut as an event to the action that owns it. Returning true stops it
        // there, before the action is triggered; other events pass through. The filter is
        // installed on actions alone, so the cast of `watched` holds.
        struct Catcher : QObject {
            CMainFrame* frame = nullptr;
            QList<unsigned> ids;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() != QEvent::Shortcut) return false;
                ids << frame->CommandIdOf(qobject_cast<QAction*>(watched));
                return true;
            }
        } catcher;
        catcher.frame = frame;
        // The catcher lives on the stack while the actions outlive it in the shared frame; Qt
        // drops an event filter when the filter object is destroyed, so the next row finds none
        // installed.
        for (QAction* action : frame->actions()) action->installEventFilter(&catcher);
        QTest::keySequence(edit.viewport(), key);
        // The whole list is compared: it fails when no command was reached, when the wrong one
        // was, and when the key reached two.
        QCOMPARE(catcher.ids, QList<unsigned>{id});
        QCOMPARE(edit.text(), text);
    }

    // A key whose command is disabled does nothing in the editor either.
    void aDisabledCommandsKeyLeavesTheTextAlone_data() {
        QTest::addColumn<QKeySequence>("key");
        // Five keys for three commands: undo and cut have two accelerators each, and both must be
        // held back.
        for (const char* key : {"Ctrl+U", "Alt+Backspace", "Ctrl+D", "Ctrl+X", "Shift+Del"})
            QTest::newRow(key) << QKeySequence(QString::fromLatin1(key));
    }

    void aDisabledCommandsKeyLeavesTheTextAlone() {
        QFETCH(QKeySequence, key);
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        auto& edit = view->GetRichEditCtrl();
        edit.setFocus();
        QTest::keyClick(edit.viewport(), Qt::Key_End); // caret after "mov ax, bx", nothing selected
        frame->OnIdleUpdateCmdUI();
        // Nothing was typed, so there is nothing to undo or redo, and without a selection nothing
        // to cut. Without this check the test could pass with an enabled command that merely had
        // no effect.
        for (unsigned id : {57643u, 57644u, 57635u})
            QVERIFY(!frame->CommandAction(id)->isEnabled());
        const QString text = edit.text();
        // Scintilla's default key map has uses of its own for such keys: Ctrl+D, for one,
        // duplicates the line. The text would change if the key of a disabled command fell through
        // to the editor.
        QTest::keySequence(edit.viewport(), key);
        QCOMPARE(edit.text(), text);
    }

    void commandStatesFollowTheEditorWhenIdle() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        QWidget* editor = view->GetRichEditCtrl().viewport();
        view->GetRichEditCtrl().setFocus();
        QAction* cut = frame->CommandAction(ID_EDIT_CUT);
        QTest::keyClick(editor, Qt::Key_Home);
        ShellFixture::RunEventLoopUntilIdle();
        QVERIFY(!cut->isEnabled()); // nothing selected
        QTest::keyClick(editor, Qt::Key_End, Qt::ShiftModifier);
        QVERIFY(!cut->isEnabled()); // not before the application goes idle
        ShellFixture::RunEventLoopUntilIdle();
        QVERIFY(cut->isEnabled());
        QAction* toolbarButton = nullptr;
        for (QAction* action : frame->m_wndToolBar->actions())
            if (frame->CommandIdOf(action) == ID_EDIT_CUT) toolbarButton = action;
        QCOMPARE(toolbarButton, cut); // the button and the menu item are one action

        // The platform's own bar toggles: the status bar goes, and its item is unchecked.
        QAction* statusItem = frame->CommandAction(AFX_IDW_STATUS_BAR);
        statusItem->trigger();
        QVERIFY(frame->m_wndStatusBar->isHidden());
        ShellFixture::OpenMenu(frame, ShellFixture::PopupOf(frame, "查看(&V)"));
        QVERIFY(!statusItem->isChecked());
        statusItem->trigger();
        QVERIFY(frame->m_wndStatusBar->isVisible());
    }

    void altFOpensTheFileMenu() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        // The F comes from the "&F" in the menu's title, so a change of that title changes this
        // key too.
        QTest::keyClick(frame, Qt::Key_F, Qt::AltModifier);
        TRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(frame->FileMenu()));
        QTest::keyClick(frame->FileMenu(), Qt::Key_Escape);
    }

    void outputEditIsReadOnly() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        CLogEdit* edit = frame->m_wndLogBar->m_wndEdit;
        QCOMPARE(frame->m_wndLogBar->widget(), static_cast<QWidget*>(edit));
        // The line end goes in as "\r\n" and is read back as "\n", so the expected text below
        // differs from this one even though nothing was typed into it.
        edit->SetWindowText("prog.asm(3) **Error** x\r\n");
        edit->setFocus();
        QTest::keyClicks(edit, "typed");
        QCOMPARE(edit->GetWindowText(), QString("prog.asm(3) **Error** x\n"));
    }

    void theOutputEditFollowsTheBarsSize() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        CLogBar* bar = frame->m_wndLogBar;
        CLogEdit* edit = bar->m_wndEdit;
        TRY_VERIFY(edit->isVisible());
        const QSize margin = bar->size() - edit->size();
        QVERIFY(edit->width() > frame->width() / 2);

        // Re-docked at the side and widened: the edit goes along.
        frame->addDockWidget(Qt::LeftDockWidgetArea, bar);
        // The frame lays the bar out at the side on a later pass; a size asked for before
        // that goes to the old place and is lost.
        TRY_VERIFY(bar->height() > bar->width());
        // It also takes its size for the new side from a zero timer once the move is over.
        ShellFixture::RunEventLoopUntilIdle();
        frame->resizeDocks({bar}, {260}, Qt::Horizontal);
        TRY_COMPARE(bar->width(), 260);
        TRY_COMPARE(bar->size() - edit->size(), margin);
        QVERIFY(edit->height() > edit->width());

        // Floating and resized.
        bar->setFloating(true);
        bar->resize(320, 180);
        TRY_COMPARE(bar->size(), QSize(320, 180));
        const QSize floatingMargin = bar->size() - edit->size();
        bar->resize(400, 250);
        TRY_COMPARE(bar->size() - edit->size(), floatingMargin);
        QCOMPARE(edit->size(), QSize(400, 250) - floatingMargin);
    }

    void recentFilesOnTheFileMenuAreCappedAtFive() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        QStringList paths;
        for (int i = 1; i <= 6; ++i) {
            paths << shell.WriteSource(QString("f%1.asm").arg(i), "nop\r\n");
            QVERIFY(shell.app->OpenDocumentFile(paths.last()));
        }
        ShellFixture::OpenMenu(frame, frame->FileMenu());
        QStringList shown;
        for (QAction* action : frame->FileMenu()->actions()) {
            const unsigned id = frame->CommandIdOf(action);
            if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST && action->isVisible()) {
                QVERIFY(action->isEnabled());
                QCOMPARE(action->statusTip(), QString("打开该文档"));
                shown << action->text();
            }
        }
        QCOMPARE(shown.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(shown[i], QString("&%1 %2").arg(i + 1).arg(paths[5 - i]));
        for (QAction* action : frame->FileMenu()->actions())
            if (action->text() == QString("最近文件")) QVERIFY(!action->isVisible());

        // Choosing an entry opens that file; the list persists to the next start.
        QAction* third = frame->CommandAction(ID_FILE_MRU_FILE1 + 2);
        third->trigger();
        QCOMPARE(shell.app->GetDocTemplate()->GetDocument()->GetPathName(), paths[3]);
        shell.Stop();
        ShellFixture again;
        QVERIFY(again.Start({paths[0]}));
        QCOMPARE(again.app->GetRecentFileList().mid(1, 3),
                 (QStringList{paths[3], paths[5], paths[4]}));
    }

    void droppedFilesOpenInTurnAndAreNotPasted() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        const QString first = shell.WriteSource("one.asm", "one\r\n");
        const QString second = shell.WriteSource("two.asm", "two\r\n");
        auto* view = dynamic_cast<CQuillView*>(frame->GetActiveView());
        QVERIFY(view);
        QWidget* target = view->GetRichEditCtrl().viewport();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The events are sent straight to the viewport, where drags over the editor arrive. A
        // widget has to accept the enter event before a real drag would give it a drop, hence a
        // check for each of the two.
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        TRY_COMPARE(shell.app->GetDocTemplate()->GetDocument()->GetPathName(), second);
        // The second file being current does not show that the first was opened too; the recent
        // list does, with the later one in front.
        QCOMPARE(shell.app->GetRecentFileList().mid(0, 2), (QStringList{second, first}));
        // The editor holds the content of the second file, with its line end kept as "\r", and no
        // trace of the dropped addresses.
        QCOMPARE(view->GetRichEditCtrl().text(), QString("two\r"));
    }

    // Dropped anywhere on the window, a file is opened: also on the output bar, whose text
    // it never joins, and on the toolbar or the status bar.
    void aFileDroppedElsewhereOnTheWindowOpens_data() {
        QTest::addColumn<QString>("where");
        for (const char* where : {"output", "toolbar", "status bar"}) QTest::newRow(where) << where;
    }

    void aFileDroppedElsewhereOnTheWindowOpens() {
        QFETCH(QString, where);
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        const QString dropped = shell.WriteSource("dropped.asm", "dropped\r\n");
        CLogEdit* log = frame->m_wndLogBar->m_wndEdit;
        log->SetWindowText("messages");
        // The output edit receives drops at its viewport, while the two bars receive them
        // directly. The cast gives the branches of the choice a common type.
        QWidget* target = where == "output"    ? log->viewport()
                          : where == "toolbar" ? static_cast<QWidget*>(frame->m_wndToolBar)
                                               : frame->m_wndStatusBar;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dropped)});
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        TRY_COMPARE(shell.app->GetDocTemplate()->GetDocument()->GetPathName(), dropped);
        QCOMPARE(log->GetWindowText(), QString("messages"));
    }

    void relayOutputReachesTheView_data() {
        QTest::addColumn<QByteArray>("block"); // the 4096 bytes a relay sends
        QTest::addColumn<QByteArray>("output");
        QByteArray text("Assembling file: prog.asm\n");
        QByteArray padded = text;
        // Filled up with NUL bytes to the full block, so the expected output is just the 26
        // characters before the first of them.
        padded.append(QByteArray(4096 - padded.size(), '\0'));
        QTest::newRow("text up to its NUL") << padded << text;
        // The explicit length 5 keeps the NUL inside the array; without it the text would end at
        // "ab" and nothing after the NUL would be there to be wrongly shown.
        QByteArray stop("ab\0cd", 5);
        stop.append(QByteArray(4096 - stop.size(), 'x'));
        QTest::newRow("stops at the first NUL") << stop << QByteArray("ab");
        // A block with no NUL is the limit case: 4096 bytes go in and 4095 come out, the last one
        // being dropped.
        QTest::newRow("no NUL: 4095 bytes at most")
            << QByteArray(4096, 'A') << QByteArray(4095, 'A');
    }

    void relayOutputReachesTheView() {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, output);
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        quill::relay::Block raw{};
        // Copies as many bytes as the block holds, so each row must supply at least that many; the
        // rows above are filled up to 4096 for this reason.
        std::memcpy(raw.data(), block.constData(), raw.size());
        // The relay waits for its acknowledgement, which this thread's event loop gives.
        std::atomic<int> result{-1};
        std::thread relayThread([&] { result = static_cast<int>(quill::relay::SendBlock(raw)); });
        // -1 stands for "not finished yet". The wait keeps this thread's event loop turning, which
        // the sender needs; calling join first would block the loop and with it the
        // acknowledgement.
        TRY_VERIFY(result.load() != -1);
        relayThread.join();
        QCOMPARE(result.load(), static_cast<int>(quill::relay::SendResult::Delivered));
        QCOMPARE(frame->BuildCommands()->StoredOutput(), output);
    }

    void placementIsSavedAndRestored_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<Qt::WindowState>("state");
        // The number is what the settings hold, and the state is what the window must show: 1
        // normal, 2 minimised, 3 maximised.
        QTest::newRow("normal") << 1 << Qt::WindowNoState;
        QTest::newRow("maximised") << 3 << Qt::WindowMaximized;
        QTest::newRow("minimised") << 2 << Qt::WindowMinimized;
    }

    void placementIsSavedAndRestored() {
        QFETCH(int, status);
        QFETCH(Qt::WindowState, state);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect normal(work.x() + 40, work.y() + 30, 500, 350);
        {
            // The inner scope matters: the placement is saved as the shell ends, and the values
            // are read only after that.
            ShellFixture shell;
            CMainFrame* frame = StartWithFile(shell);
            QVERIFY(frame);
            frame->setGeometry(normal);
            if (state != Qt::WindowNoState) frame->setWindowState(state);
            QCoreApplication::processEvents();
        }
        ShellFixture check;
        CQuillApp store;
        QCOMPARE(store.GetProfileInt("Frame", "Status", -1), unsigned(status));
        // Edges are stored relative to the screen's free area, with right and bottom as left plus
        // width and top plus height: 40 + 500 = 540 and 30 + 350 = 380. The default of -1 makes a
        // missing entry fail the comparison.
        QCOMPARE(store.GetProfileInt("Frame", "Left", -1), 40u);
        QCOMPARE(store.GetProfileInt("Frame", "Top", -1), 30u);
        QCOMPARE(store.GetProfileInt("Frame", "Right", -1), 540u);
        QCOMPARE(store.GetProfileInt("Frame", "Bottom", -1), 380u);

        CMainFrame* frame = check.Start({check.WriteSource("again.asm", "nop\r\n")});
        QVERIFY(frame);
        QCOMPARE(frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), state);
        // The normal rectangle survives also when the window comes back maximised or minimised, so
        // that restoring it later returns it to its old place.
        QCOMPARE(frame->NormalRect(), normal);
    }

    void savedPlacementIsClampedFromAboveOnly() {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect work = screen->availableGeometry();
        const int icon = QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
        {
            CQuillApp store;
            store.WriteProfileInt("Frame", "Status", 1);
            store.WriteProfileInt("Frame", "Left", 5000);
            store.WriteProfileInt("Frame", "Top", -60);
            store.WriteProfileInt("Frame", "Right", 5400);
            store.WriteProfileInt("Frame", "Bottom", 240);
        }
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        // Left 5000 is pulled back to the screen's width less one large icon: 1024 and 32 would
        // give 992. Top -60 is not raised. The size stays as saved, 5400 - 5000 = 400 by 240 -
        // (-60) = 300, so the window moves without shrinking.
        QCOMPARE(frame->NormalRect(),
                 QRect(screen->geometry().width() - icon, work.y() - 60, 400, 300));
    }

    void aMinusOneValueLeavesTheDefaultPlacement() {
        {
            CQuillApp store;
            store.WriteProfileInt("Frame", "Status", 3);
            store.WriteProfileInt("Frame", "Top", 10);
            // -1 also means "no entry", so a single edge with this value makes the whole record
            // count as absent. The valid edges and the maximised status 3 are then ignored too, as
            // the checks below show.
            store.WriteProfileInt("Frame", "Left", -1);
            store.WriteProfileInt("Frame", "Bottom", 300);
            store.WriteProfileInt("Frame", "Right", 400);
        }
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        QVERIFY(!(frame->windowState() & Qt::WindowMaximized));
        QCOMPARE(frame->size(), frame->screen()->availableGeometry().size() * 3 / 4);
    }

    void barLayoutIsRestored() {
        {
            ShellFixture shell;
            CMainFrame* frame = StartWithFile(shell);
            QVERIFY(frame);
            frame->ShowControlBar(frame->m_wndToolBar, false);
            frame->addDockWidget(Qt::LeftDockWidgetArea, frame->m_wndLogBar);
            // The bar keeps a separate size for side docking; it is set directly here, in place of
            // a drag at the splitter.
            frame->m_wndLogBar->m_szVert = QSize(260, 200);
        }
        CQuillApp store;
        QCOMPARE(store.GetProfileInt("LogBarState-SCBar-123", "sizeVertCX", 0), 260u);
        // The height for docking at the top or bottom was not touched and is saved with its
        // default of 120, beside the changed width.
        QCOMPARE(store.GetProfileInt("LogBarState-SCBar-123", "sizeHorzCY", 0), 120u);
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        QVERIFY(frame->m_wndToolBar->isHidden());
        QCOMPARE(frame->dockWidgetArea(frame->m_wndLogBar), Qt::LeftDockWidgetArea);
        QCOMPARE(frame->m_wndLogBar->m_szVert.width(), 260);
    }

    // Each state keeps its own size: a double-click on the gripper floats the bar in its
    // floating size, another docks it again in its docked height.
    void theGripperFloatsAndDocksTheBarInTheSizeOfEachState() {
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        CLogBar* bar = frame->m_wndLogBar;
        TRY_VERIFY(bar->isVisible());
        // Set before the bar floats, because it is the size the bar takes on when the double-click
        // releases it. 350 x 170 differs from the docked shape, so a bar that kept its old size
        // would be noticed.
        bar->m_szFloat = QSize(350, 170);
        const int docked = bar->m_szHorz.height();
        QWidget* gripper = bar->titleBarWidget();
        QTest::mouseDClick(gripper, Qt::LeftButton, {}, QPoint(30, 8));
        QVERIFY(bar->isFloating());
        TRY_COMPARE(bar->size(), QSize(350, 170));
        // Floating must not write its own height of 170 into the docked size, or the second
        // double-click would bring the bar back too high.
        QCOMPARE(bar->m_szHorz.height(), docked);

        // The title bar widget is fetched again rather than reused, so the click reaches the one
        // the floating bar has now.
        QTest::mouseDClick(bar->titleBarWidget(), Qt::LeftButton, {}, QPoint(30, 8));
        QVERIFY(!bar->isFloating());
        QCOMPARE(frame->dockWidgetArea(bar), Qt::BottomDockWidgetArea);
        TRY_COMPARE(bar->height(), docked);
        QCOMPARE(bar->m_szFloat, QSize(350, 170));
    }

    void aFloatingBarComesBackFloating() {
        const QPoint at(200, 150);
        {
            ShellFixture shell;
            CMainFrame* frame = StartWithFile(shell);
            QVERIFY(frame);
            CLogBar* bar = frame->m_wndLogBar;
            bar->m_szFloat = QSize(360, 180);
            bar->setFloating(true);
            TRY_COMPARE(bar->size(), QSize(360, 180));
            bar->move(at);
            TRY_COMPARE(bar->pos(), at);
        }
        CQuillApp store;
        QCOMPARE(store.GetProfileInt("LogBarState-SCBar-123", "sizeFloatCX", 0), 360u);
        QCOMPARE(store.GetProfileInt("LogBarState-SCBar-123", "sizeFloatCY", 0), 180u);
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        CLogBar* bar = frame->m_wndLogBar;
        QVERIFY(bar->isFloating());
        QVERIFY(bar->isVisible());
        TRY_COMPARE(bar->size(), QSize(360, 180));
        QCOMPARE(bar->pos(), at);
        QAction* item = frame->CommandAction(ID_VIEW_OUTPUT);
        ShellFixture::OpenMenu(frame, ShellFixture::PopupOf(frame, "查看(&V)"));
        QVERIFY(item->isChecked());
    }

    void aLayoutNamingAnUnknownBarIsIgnoredWhole() {
        {
            ShellFixture shell;
            CMainFrame* frame = StartWithFile(shell);
            QVERIFY(frame);
            // The bar is saved hidden and with a height of 333, both unlike the defaults, so the
            // final checks can tell an ignored layout from a restored one.
            frame->ShowControlBar(frame->m_wndLogBar, false);
            frame->m_wndLogBar->m_szHorz = QSize(300, 333);
        }
        {
            // A build with another bar left its record behind.
            CQuillApp store;
            // Records are numbered from 0, so the old count is the number of the next free one:
            // with 4 bars the new record is "Bar4" and the count becomes 5. Without the higher
            // count the extra record would not be read.
            const unsigned bars = store.GetProfileInt("LogBarState-Summary", "Bars", 0);
            const QString extra = QString("LogBarState-Bar%1").arg(bars);
            store.WriteProfileInt(extra, "BarID", 200);
            store.WriteProfileInt(extra, "Visible", 1);
            store.WriteProfileInt("LogBarState-Summary", "Bars", int(bars) + 1);
        }
        ShellFixture shell;
        CMainFrame* frame = StartWithFile(shell);
        QVERIFY(frame);
        QVERIFY(frame->m_wndLogBar->isVisible());
        // The log bar's own record was valid, yet its height is back at the default of 120 and not
        // at 333: one unknown bar discards the whole layout, not just its own record.
        QCOMPARE(frame->m_wndLogBar->m_szHorz.height(), 120);
        QCOMPARE(frame->dockWidgetArea(frame->m_wndLogBar), Qt::BottomDockWidgetArea);
    }
};

QTEST_MAIN(FrameTest)
#include "frame_test.moc"
