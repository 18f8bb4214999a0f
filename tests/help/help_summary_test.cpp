// A page in one line, as completion shows it beside an entry: the first sentence of the
// page's prose, over the real pages and over small ones that show the edge cases.

#include "help/core/help_summary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

help::Library RealPages() {
    help::Library pages;
    for (const char* name : {"instructions.md", "directives.md", "registers.md"}) {
        std::ifstream in(std::string(QUILL_SOURCE_DIR "/resources/help/") + name);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_TRUE(pages.Parse(text.str())) << name;
    }
    return pages;
}

TEST(HelpSummary, FirstSentenceOfTheRealPages) {
    const help::Library pages = RealPages();
    struct Case {
        const char* key;
        const char* sentence;
    } const cases[] = {
        {"MOV", "把源复制到目的，不改变标志。"}, // past the format line
        {"SEGMENT", "定义一个段。"},
        {"AL", "16 位累加器，AH 是它的高 8 位，AL 是低 8 位。"},
    };
    for (const Case& c : cases) {
        const help::Page* page = pages.Find(c.key);
        ASSERT_NE(page, nullptr) << c.key;
        EXPECT_EQ(help::FirstSentence(*page), c.sentence) << c.key;
    }
    // Every page of these has a line to show.
    for (const help::Page& page : pages.Pages())
        EXPECT_FALSE(help::FirstSentence(page).empty()) << page.heading;
}

TEST(HelpSummary, FirstSentenceEdgeCases) {
    struct Case {
        const char* text;
        const char* sentence;
    } const cases[] = {
        {"## A\n@cpu: 8086\n格式：`A x`\n\n```asm\nmov ax, 1 。\n```\n说明。后文。\n", "说明。"},
        {"## A\n没有句号的一行\n第二行。\n", "没有句号的一行"},
        {"## A\n格式：`A`\n", ""},
    };
    for (const Case& c : cases) {
        help::Library library;
        ASSERT_TRUE(library.Parse(c.text)) << c.text;
        EXPECT_EQ(help::FirstSentence(library.Pages().front()), c.sentence) << c.text;
    }
}

TEST(HelpSummary, WordKeysLeaveServicesOut) {
    help::Library library;
    ASSERT_TRUE(library.Parse("## MOV\nm。\n\n## AX, AH, AL\nr。\n\n## INT 21h, AH=09h\ns。\n"));
    EXPECT_EQ(help::WordKeys(library), (std::vector<std::string>{"AH", "AL", "AX", "MOV"}));
}

} // namespace
