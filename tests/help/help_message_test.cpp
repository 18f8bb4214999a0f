// The messages explained in Chinese: each is one the assembler or linker really writes,
// each has its page with the parts a student needs, and an output line finds it.

#include "help/core/help_message.h"
#include "help/core/help_pages.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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
    for (const help::MessageTopicEntry& entry : help::ExplainedMessages()) {
        EXPECT_NE(sources.find(std::string("\"") + entry.phrase), std::string::npos)
            << entry.phrase << " is written by no tool";
        const help::Page* page = pages.Find(entry.key);
        ASSERT_NE(page, nullptr) << entry.key;
        EXPECT_NE(page->title.find(entry.phrase), std::string::npos) << entry.key;
        for (const char* part : {"**意思**", "**常见原因**", "**改法**", "错误：", "正确："})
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
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(help::MessageTopic(c.line), c.key) << c.line;
}
