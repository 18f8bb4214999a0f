#include "line_input.h"

#include <cstdio>
#include <cstdlib>
#include <readline/history.h>
#include <readline/readline.h>

namespace quill::debug {

LineInput::LineInput(dosrun::Machine& machine)
    : machine_(machine),
      interactive_(machine.terminal().inputIsTerminal() && machine.terminal().outputIsTerminal()) {
    if (interactive_) {
        // Ctrl+C stays with the machine's handler, which stops a running program.
        rl_catch_signals = 0;
        rl_catch_sigwinch = 1;
        using_history();
    }
}

LineInput::~LineInput() {
    if (interactive_) clear_history();
}

bool LineInput::read(const std::string& prompt, std::string& line) {
    dosrun::Terminal& terminal = machine_.terminal();
    terminal.flush();
    line.clear();
    if (interactive_) {
        char* text = readline(prompt.c_str());
        if (!text) return false;
        line = text;
        std::free(text);
        if (!line.empty()) add_history(line.c_str());
        return true;
    }
    terminal.write(prompt);
    dosrun::Keyboard& keys = machine_.keyboard();
    for (;;) {
        if (!keys.available() && keys.atEnd()) {
            if (line.empty()) {
                terminal.write("\n");
                terminal.flush();
                return false;
            }
            break;
        }
        uint8_t c = uint8_t(keys.take());
        if (c == '\r') break;
        if (c == 0x08) {
            if (!line.empty()) line.pop_back();
            continue;
        }
        if (c != 0) line += char(c);
    }
    terminal.write(line + "\n");
    return true;
}

} // namespace quill::debug
