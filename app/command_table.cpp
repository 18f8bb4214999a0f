#include "app/command_table.h"

#include "app/app_ids.h"
#include "build/build_ids.h"
#include "debugger/debug_ids.h"
#include "editor/editor_ids.h"
#include "platform/standard_ids.h"

using namespace afx_ids;
using namespace app_ids;
using namespace build_ids;
using namespace debug_ids;
using namespace editor_ids;

namespace {
constexpr CommandInfo kCommands[] = {
    {ID_FILE_NEW, "建立新文档", "新建", "Ctrl+N"},
    {ID_FILE_OPEN, "打开一个现有文档", "打开", "Ctrl+O"},
    {ID_FILE_SAVE, "保存活动文档", "保存", "Ctrl+S"},
    {ID_FILE_SAVE_AS, "将活动文档以一个新文件名保存", "另存为", nullptr},
    {ID_FILE_MRU_FILE1, kRecentFilePrompt, nullptr, nullptr},
    {ID_APP_EXIT, "退出应用程序；提示保存文档", "退出", nullptr},
    {ID_EDIT_UNDO, "撤消最后一步操作", "撤消", "Ctrl+U|Alt+Backspace"},
    {ID_EDIT_REDO, "重新执行先前已撤消的操作", "重新执行", "Ctrl+D"},
    {ID_EDIT_CUT, "剪切被选对象并将其置于剪贴板上", "剪切", "Ctrl+X|Shift+Del"},
    {ID_EDIT_COPY, "复制被选对象并将其置于剪贴板上", "复制", "Ctrl+C|Ctrl+Ins"},
    {ID_EDIT_PASTE, "插入剪贴板内容", "粘贴", "Ctrl+V|Shift+Ins"},
    {ID_EDIT_FIND, "查找指定的正文", "查找", "Ctrl+F"},
    {ID_EDIT_REPLACE, "用不同的正文替换指定的正文", "替换", "Ctrl+R"},
    {ID_EDIT_AUTOWRAP, "改变换行模式", "换行模式", "Ctrl+W"},
    {ID_EDIT_GOTOLINE, "将插入点移到指定的行", "转到行", "Ctrl+G"},
    {ID_NEXT_MESSAGE, "转到下一个有错误或警告的行", "下一个错误", "F4"},
    {ID_PREV_MESSAGE, "转到上一个有错误或警告的行", "上一个错误", "Shift+F4"},
    {ID_BUILD_COMPILE, "编译当前文件", "编译", nullptr},
    {ID_BUILD_LINK, "连接当前项目", "连接", nullptr},
    {ID_BUILD_RUN, "运行当前程序", "运行", nullptr},
    {ID_BUILD_ALL, "编译、连接并执行当前程序", "建立并执行", "F7"},
    {ID_BUILD_BUILD, "建立并连接当前程序", "建立", nullptr},
    {ID_DEBUG_GO, "开始调试当前程序，或让停下的程序继续运行", "开始调试/继续", "F5"},
    {ID_DEBUG_STEP_OVER, "执行一行，调用的子程序一次执行完", "逐过程", "F10"},
    {ID_DEBUG_STEP_INTO, "执行一行，进入调用的子程序", "逐语句", "F11"},
    {ID_DEBUG_STEP_OUT, "运行到当前子程序返回为止", "跳出", "Shift+F11"},
    {ID_DEBUG_RUN_TO_CURSOR, "运行到插入点所在的行", "运行到光标处", "Ctrl+F10"},
    {ID_DEBUG_TOGGLE_BREAKPOINT, "在插入点所在的行设置或取消断点", "切换断点", "F9"},
    {ID_DEBUG_CLEAR_BREAKPOINTS, "删除当前文件的全部断点", "删除全部断点", "Ctrl+Shift+F9"},
    {ID_DEBUG_RESTART, "从头重新运行正在调试的程序", "重新开始", "Ctrl+Shift+F5"},
    {ID_DEBUG_STOP, "结束正在调试的程序", "停止调试", "Shift+F5"},
    {ID_BUILD_DEBUG, "在终端窗口中用命令行调试器 DEBUG 调试当前程序", "命令行调试", nullptr},
    {ID_VIEW_FONT, "选择显示字体", "字体", nullptr},
    {ID_VIEW_CMDPROMPT, "运行命令提示符", "命令提示符", nullptr},
    {ID_VIEW_TOOLBAR, "显示或隐藏工具栏", "显隐工具栏", nullptr},
    {ID_VIEW_STATUS_BAR, "显示或隐藏状态栏", "显隐状态栏", nullptr},
    {ID_VIEW_OUTPUT, "显示或隐藏输出窗口", "输出栏", "Ctrl+I"},
    {ID_VIEW_LINENUMBERS, "在编辑区左边显示或隐藏行号", "行号", nullptr},
    {ID_VIEW_LIVECHECK, "输入停顿时在后台汇编，标出错误和警告", "实时检查", nullptr},
    {ID_HELP_TOPIC, "显示插入点处的指令、伪指令或中断功能的帮助", "帮助", "F1"},
    {ID_APP_ABOUT, "显示程序信息，版本号和版权", "关于", nullptr},
};

constexpr MenuItemInfo kFileMenu[] = {
    {ID_FILE_NEW, "新建(&N)\tCtrl+N"},
    {ID_FILE_OPEN, "打开(&O)...\tCtrl+O"},
    {ID_FILE_SAVE, "保存(&S)\tCtrl+S"},
    {ID_FILE_SAVE_AS, "另存为(&A)..."},
    {0, nullptr},
    {ID_FILE_MRU_FILE1, "最近文件"},
    {0, nullptr},
    {ID_APP_EXIT, "退出(&X)"},
};
constexpr MenuItemInfo kEditMenu[] = {
    {ID_EDIT_UNDO, "撤消(&U)\tCtrl+U"},
    {ID_EDIT_REDO, "重做(&D)\tCtrl+D"},
    {0, nullptr},
    {ID_EDIT_CUT, "剪切(&X)\tCtrl+X"},
    {ID_EDIT_COPY, "复制(&C)\tCtrl+C"},
    {ID_EDIT_PASTE, "粘贴(&P)\tCtrl+V"},
    {0, nullptr},
    {ID_EDIT_FIND, "查找(&F)...\tCtrl+F"},
    {ID_EDIT_REPLACE, "替换(&R)...\tCtrl+R"},
    {ID_EDIT_GOTOLINE, "转到行(&G)...\tCtrl+G"},
    {ID_NEXT_MESSAGE, "下一个错误(&N)\tF4"},
    {ID_PREV_MESSAGE, "上一个错误(&V)\tShift+F4"},
    {ID_EDIT_AUTOWRAP, "自动换行(&W)\tCtrl+W"},
};
constexpr MenuItemInfo kBuildMenu[] = {
    {ID_BUILD_COMPILE, "编译"},  {ID_BUILD_LINK, "连接"}, {ID_BUILD_RUN, "运行"}, {0, nullptr},
    {ID_BUILD_ALL, "全部(&F7)"},
};
constexpr MenuItemInfo kDebugMenu[] = {
    {ID_DEBUG_GO, "开始调试(&S)\tF5"},
    {ID_DEBUG_STEP_OVER, "逐过程(&O)\tF10"},
    {ID_DEBUG_STEP_INTO, "逐语句(&I)\tF11"},
    {ID_DEBUG_STEP_OUT, "跳出(&T)\tShift+F11"},
    {ID_DEBUG_RUN_TO_CURSOR, "运行到光标处(&C)\tCtrl+F10"},
    {0, nullptr},
    {ID_DEBUG_TOGGLE_BREAKPOINT, "切换断点(&B)\tF9"},
    {ID_DEBUG_CLEAR_BREAKPOINTS, "删除全部断点(&A)\tCtrl+Shift+F9"},
    {0, nullptr},
    {ID_DEBUG_RESTART, "重新开始(&R)\tCtrl+Shift+F5"},
    {ID_DEBUG_STOP, "停止调试(&E)\tShift+F5"},
    {0, nullptr},
    {ID_BUILD_DEBUG, "命令行调试(DEBUG)(&D)"},
};
constexpr MenuItemInfo kViewMenu[] = {
    {ID_VIEW_FONT, "选择字体..."},
    {ID_VIEW_CMDPROMPT, "命令提示符"},
    {0, nullptr},
    {ID_VIEW_TOOLBAR, "工具栏(&T)"},
    {ID_VIEW_STATUS_BAR, "状态栏(&S)"},
    {ID_VIEW_OUTPUT, "输出栏(&I)"},
    {ID_VIEW_LINENUMBERS, "行号(&L)"},
    {ID_VIEW_LIVECHECK, "实时检查(&K)"},
};
constexpr MenuItemInfo kHelpMenu[] = {
    {ID_HELP_TOPIC, "指令帮助(&H)\tF1"},
    {0, nullptr},
    {ID_APP_ABOUT, "关于 Quill(&A)..."},
};

constexpr MenuPopupInfo kMenus[] = {
    {"文件(&F)", kFileMenu},  {"编辑(&E)", kEditMenu}, {"建立", kBuildMenu},
    {"调试(&D)", kDebugMenu}, {"查看(&V)", kViewMenu}, {"帮助(&H)", kHelpMenu},
};

// The non-zero entries take the images of the toolbar strip in order, and a separator uses up
// none: ID_EDIT_FIND is entry 14 here but image 10. A new button needs its picture at the matching
// place in kButtons in app/artwork.cpp.
constexpr unsigned kToolbarButtons[] = {
    ID_FILE_NEW,
    ID_FILE_OPEN,
    ID_FILE_SAVE,
    0,
    ID_EDIT_CUT,
    ID_EDIT_COPY,
    ID_EDIT_PASTE,
    0,
    ID_EDIT_UNDO,
    ID_EDIT_REDO,
    0,
    ID_BUILD_BUILD,
    ID_BUILD_ALL,
    0,
    ID_EDIT_FIND,
};
} // namespace

std::span<const CommandInfo> CommandTable() {
    return kCommands;
}

std::span<const MenuPopupInfo> MenuTable() {
    return kMenus;
}

std::span<const unsigned> ToolbarButtons() {
    return kToolbarButtons;
}

const CommandInfo* FindCommand(unsigned id) {
    for (const CommandInfo& command : kCommands)
        if (command.id == id) return &command;
    // Reached for an unknown ID and also for the separator value 0, so callers must test the
    // result.
    return nullptr;
}

QList<QKeySequence> AcceleratorsOf(const CommandInfo& command) {
    QList<QKeySequence> keys;
    // Splitting an empty string would still give one empty part, and so one empty key sequence;
    // returning here keeps the list truly empty.
    if (!command.keys) return keys;
    // "Ctrl+X|Shift+Del" gives two sequences in that order. PortableText makes the parsing
    // independent of the user's language.
    for (const QString& key : QString::fromLatin1(command.keys).split(QLatin1Char('|')))
        keys.append(QKeySequence(key, QKeySequence::PortableText));
    return keys;
}
