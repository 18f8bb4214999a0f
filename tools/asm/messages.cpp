#include "messages.h"

namespace quill::asm86 {

std::string banner() {
    return "Quill Assembler  Version 1.0  for 16-bit x86 programs\n";
}

std::string formatMessage(const Message& m) {
    std::string s;
    switch (m.severity) {
    case Severity::Warning:
        s = "*Warning* ";
        break;
    case Severity::Error:
        s = "**Error** ";
        break;
    case Severity::Fatal:
        // The IDE stops a build only on "**Error**": a fatal problem carries that
        // marker too, or a stale program would be linked and run after it.
        s = "**Error** **Fatal** ";
        break;
    }
    if (!m.file.empty()) s += m.file + "(" + std::to_string(m.line) + ") ";
    s += m.text;
    return s;
}

std::string formatReport(const AsmResult& r) {
    std::string out;
    int listed = 0;
    for (const auto& m : r.messages) {
        if (listed == kMaxListedMessages) {
            out += "Message limit reached: " + std::to_string(kMaxListedMessages) +
                   " messages listed, the rest are not shown\n";
            break;
        }
        out += formatMessage(m) + "\n";
        ++listed;
    }
    auto count = [](int n) { return n ? std::to_string(n) : std::string("None"); };
    out += "Error messages:    " + count(r.errors) + "\n";
    out += "Warning messages:  " + count(r.warnings) + "\n";
    out += "Passes:            " + std::to_string(r.passes) + "\n";
    return out;
}

} // namespace quill::asm86
