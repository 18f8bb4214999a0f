// The messages explained in Chinese: each is one the assembler or linker really writes,
// each has its page with the parts a student needs, and an output line finds it.

#include "help/core/help_message.h"
#include "help/core/help_pages.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every source of the assembler and the linker, where their message texts are.
std::string ToolSources() {
    std::string all;
    for (const char* folder : {"/tools/asm", "/tools/link"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(QUILL_SOURCE_DIR) + folder))
            if (entry.path().extension() == ".cpp") all += ReadFile(entry.path().string());
    return all;
}

} // namespace

TEST(HelpMessages, EachExplainedMessageIsRealAndHasAFullPage) {
    help::Library pages;
    std::string error;
    const std::string text = ReadFile(QUILL_SOURCE_DIR "/resources/help/messages.md");
    ASSERT_TRUE(pages.Parse(text, &error)) << error;
    const std::string sources = ToolSources();
    ASSERT_GE(help::ExplainedMessages().size(), 10u);
    // The commonest messages' pages also show a wrong and a right example.
    const std::set<std::string> withExamples = {"MSG-UNDEFINED-SYMBOL",
                                                "MSG-ILLEGAL-INSTRUCTION",
                                                "MSG-OPERAND-TYPES",
                                                "MSG-SYMBOL-DEFINED",
                                                "MSG-JUMP-RANGE",
                                                "MSG-MISSING-END",
                                                "MSG-SEGMENT-NOT-CLOSED",
                                                "MSG-EXTRA-CHARACTERS",
                                                "MSG-VALUE-RANGE",
                                                "MSG-NO-STACK",
                                                "MSG-NO-ENTRY"};
    for (const help::MessageTopicEntry& entry : help::ExplainedMessages()) {
        const help::Page* page = pages.Find(entry.key);
        ASSERT_NE(page, nullptr) << entry.key;
        // Each fixed part of the phrase is written by a tool and named on its page.
        std::string_view phrase = entry.phrase;
        while (!phrase.empty()) {
            const size_t star = phrase.find('*');
            const std::string part(phrase.substr(0, star));
            const size_t first = part.find_first_not_of(' ');
            const std::string named =
                first == std::string::npos
                    ? std::string()
                    : part.substr(first, part.find_last_not_of(' ') - first + 1);
            EXPECT_NE(sources.find(part), std::string::npos)
                << entry.phrase << " is written by no tool";
            EXPECT_TRUE(page->title.find(named) != std::string::npos ||
                        page->body.find(named) != std::string::npos)
                << entry.key << " does not name " << named;
            phrase.remove_prefix(star == std::string_view::npos ? phrase.size() : star + 1);
        }
        for (const char* part : {"**意思**", "**常见原因**", "**改法**"})
            EXPECT_NE(page->body.find(part), std::string::npos) << entry.key << ": " << part;
        if (!withExamples.count(entry.key)) continue;
        for (const char* part : {"错误：", "正确："})
            EXPECT_NE(page->body.find(part), std::string::npos) << entry.key << ": " << part;
        EXPECT_NE(page->body.find("```asm"), std::string::npos) << entry.key;
    }
}

TEST(HelpMessages, AnOutputLineFindsItsPage) {
    struct Case {
        const char* line;
        const char* key;
    };
    const Case cases[] = {
        {"**Error** hello.asm(3) Undefined symbol: zz", "MSG-UNDEFINED-SYMBOL"},
        {"*Warning* hello.asm(9) Relative jump out of range by 0012h bytes", "MSG-JUMP-RANGE"},
        {"**Error** hello.asm(4) Illegal instruction: mvo", "MSG-ILLEGAL-INSTRUCTION"},
        {"Warning: No stack", "MSG-NO-STACK"},
        {"Assembling file:   hello.asm", ""},
        {"**Error** p.asm(2) Constant expected in IF", "MSG-CONDITIONAL"},
        {"**Error** p.asm(2) Constant expected", "MSG-CONSTANT"},
        {"**Error** p.asm(5) Symbol already defined as external: X", "MSG-SYMBOL-DEFINED"},
        {"**Error** p.asm(5) Segment CODE exceeds 64K", "MSG-SEGMENT-SIZE"},
        {"**Error** p.asm(5) Segment exceeds", ""},
        {"Error: Undefined symbol PRINT in module main.asm", "MSG-LINK-UNDEFINED"},
        {"**Error** p.asm(9) .ENDW without .WHILE", "MSG-HIGH-LEVEL"},
        {"**Error** p.asm(9) ENDIF without IF", "MSG-CONDITIONAL"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(help::MessageTopic(c.line), c.key) << c.line;
}
