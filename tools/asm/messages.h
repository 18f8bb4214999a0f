// The text a run prints: banner, file line, messages and summary.
#pragma once

#include "assembler.h"

#include <string>

namespace quill::asm86 {

inline constexpr const char* kTranslatorName = "Quill Assembler 1.0";
inline constexpr int kMaxListedMessages = 100;

std::string banner();
// "**Error** hello.asm(12) Undefined symbol: FOO", "*Warning* ...", "**Error** **Fatal** ..."
std::string formatMessage(const Message& m);
// The messages (at most kMaxListedMessages) and the summary lines.
std::string formatReport(const AsmResult& result);

} // namespace quill::asm86
