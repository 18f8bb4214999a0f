// The block made of a tool's output: kept as written while it fits, otherwise cut at a line
// end and closed with a line that gives the number of bytes dropped.

#include "relay/relay_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %05d of the output\n", i);
        text += line;
    }
    return text;
}

std::string BlockText(const quill::relay::Block& block) {
    return std::string(reinterpret_cast<const char*>(block.data()));
}

// Feeds `text` in pieces of `piece` bytes.
quill::relay::Block Collect(const std::string& text, std::size_t piece) {
    quill::relay::OutputCollector output;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t size = std::min(piece, text.size() - at);
        output.Add(reinterpret_cast<const unsigned char*>(text.data() + at), size);
    }
    EXPECT_EQ(output.TotalSize(), text.size());
    return output.Finish();
}

} // namespace

TEST(RelayOutput, WhatFitsIsKeptAsWritten) {
    for (const std::size_t size : {std::size_t(0), std::size_t(10), quill::relay::kMaxTextSize}) {
        const std::string text(size, 'x');
        const quill::relay::Block block = Collect(text, 1000);
        EXPECT_EQ(BlockText(block), text);
        for (std::size_t i = size; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << size;
    }
}

TEST(RelayOutput, MoreIsCutAndSaysHowManyBytesWereDropped) {
    struct Case {
        const char* what;
        std::string text;
        bool atLineEnd;     // the kept text ends with a whole line of the tool's
        bool errorsDropped; // the closing line names the error marker
    };
    std::string chinese;
    while (chinese.size() < 6000) chinese += "错误";
    std::string markerAcrossTheEnd =
        std::string(quill::relay::kMaxTextSize - 4, 'a') + "**Error** x";
    const Case cases[] = {
        {"one byte too many", std::string(quill::relay::kMaxTextSize + 1, 'x'), false, false},
        {"whole lines", Lines(400), true, false},
        {"one endless line", std::string(5000, 'y'), false, false},
        {"a megabyte", std::string(1 << 20, 'm'), false, false},
        {"one endless line of Chinese", chinese, false, false},
        {"an error past the end", Lines(300) + "**Error** a.asm(900) Undefined\n", true, true},
        {"an error across the end", markerAcrossTheEnd, false, true},
        {"an error in the last line cut", Lines(166) + "**Error** a.asm(9) x\n" + Lines(40), true,
         true},
        {"errors kept only", "**Error** a.asm(1) x\n" + Lines(300), true, false},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t(7), std::size_t(4096), std::size_t(1 << 21)}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const quill::relay::Block block = Collect(c.text, piece);
            EXPECT_EQ(block.back(), 0);
            const std::string text = BlockText(block);
            ASSERT_LE(text.size(), quill::relay::kMaxTextSize);
            // The last line is the closing line; everything before it is the tool's text.
            ASSERT_EQ(text.back(), '\n');
            const std::size_t lineStart = text.rfind('\n', text.size() - 2) + 1;
            const std::string closing = text.substr(lineStart);
            std::string kept = text.substr(0, lineStart);
            if (!c.atLineEnd) {
                ASSERT_FALSE(kept.empty());
                kept.pop_back(); // the break that puts the closing line on a line of its own
            }
            EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0);
            EXPECT_GT(kept.size(), quill::relay::kMaxTextSize / 2);
            if (c.atLineEnd) {
                EXPECT_EQ(kept.back(), '\n');
            }
            // No character is cut in two.
            EXPECT_NE(static_cast<unsigned char>(c.text[kept.size()]) & 0xC0, 0x80);
            EXPECT_EQ(closing, quill::relay::OutputCollector::CutOffLine(
                                   c.text.size() - kept.size(), c.errorsDropped));
            EXPECT_NE(closing.find(std::to_string(c.text.size() - kept.size()) + " 字节"),
                      std::string::npos);
        }
    }
}

TEST(RelayOutput, TheClosingLineCannotBeTakenForAMessageLine) {
    // No parenthesis: a double-click on it finds no source line number in it.
    for (const bool errors : {false, true}) {
        const std::string line = quill::relay::OutputCollector::CutOffLine(123456, errors);
        EXPECT_EQ(line.find('('), std::string::npos);
        EXPECT_EQ(line.find(')'), std::string::npos);
        EXPECT_EQ(line.find("**Error**") != std::string::npos, errors);
    }
}
