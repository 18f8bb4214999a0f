// A and U agree both ways over every encoding of the instruction set: what U shows, the line
// assembler turns back into an instruction that U shows the same way, and in most
// cases into the very same bytes.

#include "disassembler.h"
#include "line_assembler.h"
#include "support/hex_bytes.h"
#include "table_encodings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using debug_test::Bytes;
using quill::test::hexBytes;

// Where the assembler picks another encoding of the same instruction: XCHG with the
// accumulator has a one-byte form (and XCHG AX,AX is NOP), and an ALU operation on the
// accumulator with a sign-extended byte takes the accumulator form, which costs as many
// bytes for AX (and two more for EAX).
bool sameInstruction(const std::string& shown, const std::string& again) {
    if (shown == again) return true;
    auto operands = [](const std::string& text) {
        size_t space = text.find(' ');
        std::string ops = space == std::string::npos ? "" : text.substr(space);
        ops.erase(0, ops.find_first_not_of(' '));
        return std::make_pair(text.substr(0, space), ops);
    };
    auto [m1, o1] = operands(shown);
    auto [m2, o2] = operands(again);
    if (m1 == "XCHG" && (o1 == "AX,AX" || o1 == "EAX,EAX")) return again == "NOP";
    for (std::string acc : {"AX", "EAX"}) {
        const size_t n = acc.size();
        if (m1 == "XCHG" && m2 == "XCHG" && o1.size() == 2 * n + 1 && o1.substr(n + 1) == acc)
            return o2 == acc + "," + o1.substr(0, n);
        if (m1 == m2 && o1.starts_with(acc + ",+") && o1.size() == n + 4)
            return o2 == acc + "," + std::string(n == 2 ? 2 : 6, '0') + o1.substr(n + 2);
    }
    return false;
}

// Instructions the line assembler has no words for.
bool unassemblable(const quill::disasm::Instruction& in) {
    return in.mnemonic == "DB" || in.mnemonic == "ESC" || in.mnemonic.starts_with("SET") ||
           in.mnemonic == "LOCK";
}

TEST(AssembleUnassemble, WhatUShowsAssemblesBackToTheSameInstruction) {
    constexpr uint16_t kOffset = 0x1000;
    int checked = 0, sameBytes = 0, failures = 0;
    std::ostringstream report;
    for (const Bytes& b : debug_test::tableEncodings()) {
        Bytes padded = b;
        padded.resize(16, 0x90);
        auto shown = quill::disasm::decode(padded.data(), padded.size(), kOffset);
        if (unassemblable(shown)) continue;
        ++checked;
        auto back = quill::asm86::assembleLine(shown.text(), 0x2000, kOffset);
        std::string again;
        if (back.ok) {
            Bytes p = back.bytes;
            p.resize(16, 0x90);
            auto redone = quill::disasm::decode(p.data(), p.size(), kOffset);
            again = redone.text();
            if (redone.length != int(back.bytes.size())) again += " (length differs)";
            if (back.bytes == Bytes(b.begin(), b.begin() + shown.length)) ++sameBytes;
        }
        if (!back.ok || !sameInstruction(shown.text(), again)) {
            if (++failures <= 40)
                report << hexBytes(b) << ": \"" << shown.text() << "\" -> "
                       << (back.ok ? hexBytes(back.bytes) + " \"" + again + "\"" : back.error)
                       << "\n";
        }
    }
    EXPECT_GT(checked, 15000);
    EXPECT_EQ(failures, 0) << report.str();
    // The assembler may pick a shorter encoding of the same instruction; most
    // encodings come back byte for byte.
    EXPECT_GT(sameBytes, checked * 3 / 4) << sameBytes << " of " << checked;
}

} // namespace
