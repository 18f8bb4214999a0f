#include "app/startup_options.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {
constexpr const char* kVersionText = "Quill 1.0.0.1\n";
constexpr const char* kHelpText =
    "用法：quill [源文件.asm]\n"
    "Usage: quill [source.asm]\n"
    "\n"
    "DOS 汇编程序开发环境：编辑、编译、连接并运行 16 位 DOS 汇编程序。\n"
    "An IDE for 16-bit DOS assembly programs: edit, assemble, link and run them.\n"
    "\n"
    "  不带文件       新建文档（从模板中选择）    without a file: a new document\n"
    "  源文件.asm     打开这个文件                 with one: that file is opened\n"
    "  --help         显示本说明后退出             show this text and end\n"
    "  --version      显示版本后退出               show the version and end\n";

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
} // namespace

std::optional<int> InformationRequested(int argc, char** argv, std::string& out) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            out = kHelpText;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            out = kVersionText;
            return 0;
        }
    }
    return std::nullopt;
}

bool DisplayReachable() {
    if (Set("QT_QPA_PLATFORM") || Set("WAYLAND_DISPLAY")) return true;
    if (!Set("DISPLAY")) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = connection != nullptr && xcb_connection_has_error(connection) == 0;
    if (connection != nullptr) xcb_disconnect(connection);
    return reachable;
}
