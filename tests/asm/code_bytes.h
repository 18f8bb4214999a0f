// The bytes a body assembles to in one code segment, with offsets into that
// segment filled in (the object keeps them in fixups), as spaced hex.
#pragma once

#include "asm_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace asmtest {

inline std::string resolvedCodeBytes(const std::string& body, const std::string& cpu = "") {
    quill::asm86::AsmResult r = assembleInCode(body, cpu);
    if (r.errors) return "error: " + firstMessage(r);
    std::vector<uint8_t> b = r.module.segments.at(0).bytes;
    for (const auto& f : r.module.segments.at(0).fixups) {
        if (f.loc != quill::asm86::FixLoc::Offset16 || f.target != quill::asm86::RefKind::Segment)
            return "unexpected fixup";
        uint16_t v = uint16_t(b[f.offset] | (b[f.offset + 1] << 8)) + uint16_t(f.displacement);
        b[f.offset] = uint8_t(v);
        b[f.offset + 1] = uint8_t(v >> 8);
    }
    return hex(b);
}

// "00*130" in an expected string stands for 130 bytes of 00.
inline std::string expandRuns(const std::string& bytes) {
    std::string out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find(' ', at);
        if (end == std::string::npos) end = bytes.size();
        std::string word = bytes.substr(at, end - at);
        size_t star = word.find('*');
        int times = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1));
        for (int i = 0; i < times; ++i) out += (out.empty() ? "" : " ") + word.substr(0, star);
        at = end + 1;
    }
    return out;
}

// A table row: a body in one code segment and the bytes it must give.
struct BytesCase {
    const char* name;
    const char* body;
    const char* bytes;
};

// A table row: a body and the first error it must give, on `line` of the body.
struct ErrorCase {
    const char* name;
    const char* body;
    const char* message;
    int line;
};

inline void expectBytes(const BytesCase& c) {
    EXPECT_EQ(resolvedCodeBytes(c.body), expandRuns(c.bytes)) << c.name;
}

inline void expectFirstError(const ErrorCase& c) {
    quill::asm86::AsmResult r = assembleInCode(c.body);
    ASSERT_GE(r.errors, 1) << c.name;
    EXPECT_EQ(r.messages[0].text, c.message) << c.name;
    EXPECT_EQ(r.messages[0].line, 3 + c.line) << c.name; // the body starts on line 4
}

} // namespace asmtest
