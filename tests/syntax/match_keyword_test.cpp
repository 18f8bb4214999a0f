// Keyword lookup at a candidate position: exact bytes, and a delimiter on both sides.

#include "syntax/colorizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MatchCase {
    const char* text;
    int index;
    const char* expected; // name of the matching record, or null
};

class MatchKeywordCases : public ::testing::TestWithParam<MatchCase> {
protected:
    static const CAsmColorizer& Colorizer() {
        static const CAsmColorizer colorizer;
        return colorizer;
    }
};

TEST_P(MatchKeywordCases, FindsExactlyTheExpectedRecord) {
    const MatchCase& c = GetParam();
    const KeywordEntry* found = Colorizer().MatchKeyword(c.text, c.index);
    if (c.expected == nullptr) {
        EXPECT_EQ(found, nullptr) << "matched " << found->name.get();
    } else {
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->name.get(), c.expected);
        EXPECT_EQ(found->length, static_cast<std::int32_t>(std::string(c.expected).size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, MatchKeywordCases,
    ::testing::Values(
        // Start and end of the text count as delimiters.
        MatchCase{"MOV AX,BX", 0, "MOV"}, MatchCase{"MOV", 0, "MOV"}, MatchCase{"  mov", 2, "mov"},
        // Brackets, tabs, line breaks, asterisk and semicolon are delimiters.
        MatchCase{"(MOV)", 1, "MOV"}, MatchCase{"[MOV]", 1, "MOV"}, MatchCase{"{MOV}", 1, "MOV"},
        MatchCase{"\tMOV\r", 1, "MOV"}, MatchCase{"\nMOV\n", 1, "MOV"},
        MatchCase{"*MOV*", 1, "MOV"}, MatchCase{"RET;back", 0, "RET"}, MatchCase{";MOV", 1, "MOV"},
        // Comma, colon, period and operators are not.
        MatchCase{",MOV", 1, nullptr}, MatchCase{":MOV", 1, nullptr},
        MatchCase{"MOV,AX", 0, nullptr}, MatchCase{"MOV:", 0, nullptr},
        MatchCase{"MOV.", 0, nullptr}, MatchCase{"+MOV", 1, nullptr},
        // A longer word or a letter before is no match.
        MatchCase{"MOVE", 0, nullptr}, MatchCase{"LOOP1", 0, nullptr},
        MatchCase{"xmov", 1, nullptr}, MatchCase{"MO", 0, nullptr},
        MatchCase{"REPNE CMPSB", 0, "REPNE"}, MatchCase{"REP MOVSB", 0, "REP"},
        MatchCase{"REPE", 0, "REPE"}, MatchCase{"LOOPNZW", 0, "LOOPNZW"},
        MatchCase{"CMPXCHG8B", 0, "CMPXCHG8B"},
        // Case: as stored or all lower case.
        MatchCase{"mov", 0, "mov"}, MatchCase{"Mov", 0, nullptr}, MatchCase{"mOV", 0, nullptr},
        MatchCase{"CMPSn", 0, "CMPSn"}, MatchCase{"cmpsn", 0, "cmpsn"},
        MatchCase{"CMPSN", 0, nullptr}, MatchCase{"db 0", 0, "db"}, MatchCase{"MARCO", 0, "MARCO"},
        MatchCase{"MACRO", 0, nullptr},
        // Characters outside ASCII (UTF-8 and GBK bytes) are no delimiters.
        MatchCase{"\xE4\xB8\xADMOV", 3, nullptr}, MatchCase{"MOV\xE4\xB8\xAD", 0, nullptr},
        MatchCase{"\xD6\xD0MOV", 2, nullptr}, MatchCase{"MOV\xD6\xD0", 0, nullptr},
        MatchCase{"\xE4\xB8\xAD MOV", 4, "MOV"},
        // Registers and labels are no keywords.
        MatchCase{"AX", 0, nullptr}, MatchCase{"start:", 0, nullptr}));

TEST(MatchKeyword, RejectsAMissingTextOrANegativeIndex) {
    CAsmColorizer colorizer;
    EXPECT_EQ(colorizer.MatchKeyword(nullptr, 0), nullptr);
    EXPECT_EQ(colorizer.MatchKeyword("MOV", -1), nullptr);
}

TEST(MatchKeyword, ResultCarriesTheListsFormat) {
    CAsmColorizer colorizer;
    EXPECT_EQ(colorizer.MatchKeyword("DB", 0)->format.crTextColor, RGB(155, 45, 202));
    EXPECT_EQ(colorizer.MatchKeyword("jmp", 0)->format.crTextColor, RGB(0, 0, 255));
}

} // namespace

namespace {

// The lookup as the list defines it: every record from the head, all four conditions.
const KeywordEntry* WalkFromHead(const CAsmColorizer& colorizer, const char* text, int index) {
    const auto* element = reinterpret_cast<const unsigned char*>(text) + index;
    for (const KeywordEntry* k = colorizer.Keywords(); k; k = k->next.get()) {
        int n = 0;
        while (n < k->length && static_cast<unsigned char>(k->name[n]) == element[n]) ++n;
        if (n < k->length) continue;
        if (index > 0 && !colorizer.DelimTable()[element[-1]]) continue;
        if (!colorizer.DelimTable()[element[k->length]]) continue;
        return k;
    }
    return nullptr;
}

TEST(MatchKeyword, AgreesWithAWalkFromTheHeadAtEveryPosition) {
    CAsmColorizer colorizer;
    std::string text = "MOV AX,BX\rmov (CMPSn) [cmpsn] {REPNE} rep;x\tLOOPNZW LOOPNZ\nDB\r"
                       "xlt XLT ret\xE4\xB8\xAD jmp*int*";
    // Random runs of keywords, near-keywords and separators, glued or apart.
    const char* const words[] = {"MOV",   "mov",     "Mov",   "MOVE",        "REP",   "REPNE",
                                 "repne", "LOOPNZW", "CMPSn", "CMPSN",       "cmpsn", "DB",
                                 "db",    "x",       "AX",    "\xE4\xB8\xAD"};
    const char* const separators[] = {" ", ",", ":", "(", ")", "\t", "\r", ";", "'", "", "\x80"};
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::size_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % n;
    };
    for (int k = 0; k < 5000; ++k) {
        text += words[next(std::size(words))];
        text += separators[next(std::size(separators))];
    }
    int matches = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        const KeywordEntry* expected = WalkFromHead(colorizer, text.c_str(), i);
        ASSERT_EQ(colorizer.MatchKeyword(text.c_str(), i), expected) << "at " << i;
        matches += expected != nullptr;
    }
    EXPECT_GT(matches, 100);
    EXPECT_EQ(colorizer.MatchKeyword(text.c_str(), static_cast<int>(text.size())), nullptr);
}

} // namespace
