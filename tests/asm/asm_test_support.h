// Helpers shared by the assembler tests: in-process assembly, and the names these
// tests use for the shared kit's scratch folder, processes and files.
#pragma once

#include "assembler.h"
#include "support/dosbox.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

#include <cstdio>
#include <string>
#include <vector>

namespace asmtest {

inline std::string scratch() {
    return quill::test::scratchRoot().string();
}

inline std::string hex(const std::vector<uint8_t>& b) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

// Runs a shell command and returns its standard output; `status` gets the exit code.
inline std::string run(const std::string& cmd, int* status = nullptr) {
    quill::test::ShellResult result = quill::test::runShell(cmd);
    if (status) *status = result.exitCode;
    return result.output;
}

using quill::test::fileExists;
using quill::test::haveDosbox;
using quill::test::haveNasm;
using quill::test::onPath;
using quill::test::readFile;
using quill::test::writeBytes;
using quill::test::writeFile;

// Assembles `body` inside one code segment that CS and DS both assume.
inline quill::asm86::AsmResult assembleInCode(const std::string& body,
                                              const std::string& cpu = "") {
    std::string src =
        cpu + "\ncode segment\nassume cs:code, ds:code\n" + body + "\ncode ends\nend\n";
    return quill::asm86::assembleText("t.asm", src);
}

inline std::string firstMessage(const quill::asm86::AsmResult& r) {
    return r.messages.empty() ? std::string() : r.messages[0].text;
}

} // namespace asmtest
