// A assembles each line as the classic debugger does (the record in
// expected/classic_assembly.txt), and U shows those bytes as a line that A turns back
// into the same bytes.

#include "disassembler.h"
#include "line_assembler.h"
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quill::test::hexBytes;

struct Row {
    uint16_t offset;
    std::string line;
    std::string bytes;
};

std::vector<Row> recordedRows() {
    std::ifstream in(std::string(QUILL_SOURCE_DIR) + "/tests/debug/expected/classic_assembly.txt");
    std::vector<Row> rows;
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#') continue;
        size_t a = text.find('|'), b = text.rfind('|');
        rows.push_back({uint16_t(std::strtoul(text.substr(0, a).c_str(), nullptr, 16)),
                        text.substr(a + 1, b - a - 1), text.substr(b + 1)});
    }
    return rows;
}

// Where the recording debugger differs from the classic one: it takes the sign-extended
// form for an immediate on the accumulator, where the classic one keeps the accumulator's
// own form, as many bytes long; and it puts XCHG's first register in r/m, so that U shows
// the two the other way round (ours keeps the order U shows).
const char* const kClassicForms[][2] = {
    {"xchg cx,dx", "87CA"}, {"xchg al,bl", "86C3"}, {"add ax,5", "050500"}, {"sub ax,5", "2D0500"},
    {"cmp ax,5", "3D0500"}, {"and ax,5", "250500"}, {"sbb ax,5", "1D0500"},
};

std::string expectedBytes(const Row& row) {
    for (const auto& form : kClassicForms)
        if (row.line == form[0]) return form[1];
    return row.bytes;
}

TEST(ClassicAssembly, EachLineGivesTheRecordedBytes) {
    const std::vector<Row> rows = recordedRows();
    ASSERT_GE(rows.size(), 70u);
    for (const Row& row : rows) {
        auto r =
            quill::asm86::assembleLine(row.line, 0x0724, row.offset, quill::asm86::LineCpu::I8086);
        ASSERT_TRUE(r.ok) << row.line << ": " << r.error;
        EXPECT_EQ(hexBytes(r.bytes), expectedBytes(row)) << row.line;
    }
}

TEST(ClassicAssembly, WhatUShowsAssemblesToTheSameBytes) {
    for (const Row& row : recordedRows()) {
        auto first = quill::asm86::assembleLine(row.line, 0x0724, row.offset);
        ASSERT_TRUE(first.ok) << row.line;
        std::vector<uint8_t> padded = first.bytes;
        padded.resize(16, 0x90);
        auto shown = quill::disasm::decode(padded.data(), padded.size(), row.offset);
        auto again = quill::asm86::assembleLine(shown.text(), 0x0724, row.offset);
        ASSERT_TRUE(again.ok) << shown.text() << ": " << again.error;
        EXPECT_EQ(hexBytes(again.bytes), hexBytes(first.bytes))
            << row.line << " / " << shown.text();
    }
}

TEST(ClassicAssembly, AWordImmediateTypedAboveSevenFStaysAWord) {
    // FF80 is a word as typed; 0080 does not fit a signed byte at all.
    const char* const cases[][2] = {
        {"add bx,ff80", "81C380FF"}, {"add bx,ffff", "81C3FFFF"},
        {"add bx,7f", "83C37F"},     {"cmp word ptr [bx],ff80", "813F80FF"},
        {"add bx,-80", "83C380"},
    };
    for (const auto& c : cases) {
        auto r = quill::asm86::assembleLine(c[0], 0x0724, 0x100);
        ASSERT_TRUE(r.ok) << c[0] << ": " << r.error;
        EXPECT_EQ(hexBytes(r.bytes), c[1]) << c[0];
    }
}

} // namespace
