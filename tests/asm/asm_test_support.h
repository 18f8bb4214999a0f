// Helpers shared by the assembler tests: in-process assembly, running tools in
// the private scratch folder, and reading files.
#pragma once

#include "assembler.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace asmtest {

inline std::string scratch() {
    const char* s = std::getenv("QUILL_TEST_SCRATCH");
    return s ? s : "/tmp";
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
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

inline bool haveTool(const std::string& name) {
    int st = 0;
    run("command -v " + name + " >/dev/null 2>&1", &st);
    return st == 0;
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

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
