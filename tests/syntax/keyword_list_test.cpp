// The engine as built: keyword list, class and delimiter tables, formats.

#include "syntax/colorizer.h"
#include "syntax/keyword_lists.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Keyword {
    std::string name;
    COLORREF colour;
};

// The records own their successors, so the walk only borrows raw pointers, while the result holds
// copies that outlive the colorizer. Each walk also checks the stored length against the name.
std::vector<Keyword> ListOf(const CAsmColorizer& colorizer) {
    std::vector<Keyword> keywords;
    for (const KeywordEntry* k = colorizer.Keywords(); k; k = k->next.get()) {
        EXPECT_EQ(k->length, static_cast<std::int32_t>(std::strlen(k->name.get())));
        keywords.push_back({k->name.get(), k->format.crTextColor});
    }
    return keywords;
}

std::vector<std::string> Split(const char* list) {
    std::vector<std::string> pieces;
    std::stringstream stream(list);
    for (std::string piece; std::getline(stream, piece, ',');) pieces.push_back(piece);
    return pieces;
}

std::string Lower(std::string s) {
    // Changes ASCII letters only, whatever the locale: CMPSn becomes cmpsn.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Opens the building steps for the tests of insertion and release.
class BuildableColorizer : public CAsmColorizer {
public:
    using CAsmColorizer::AddKeywordList;
    using CAsmColorizer::FreeKeywords;
    using CAsmColorizer::InsertKeyword;
};

} // namespace

TEST(KeywordList, Holds316RecordsInAscendingByteOrderUpperCaseFirst) {
    CAsmColorizer colorizer;
    const std::vector<Keyword> list = ListOf(colorizer);
    // An ASSERT, because the loops below index up to 315.
    ASSERT_EQ(list.size(), 316u);
    // Strictly less, so a duplicate name fails too.
    for (std::size_t k = 1; k < list.size(); ++k)
        EXPECT_LT(std::strcmp(list[k - 1].name.c_str(), list[k].name.c_str()), 0)
            << list[k - 1].name << " before " << list[k].name;
    // Capitals are 0x41 to 0x5A and small letters start at 0x61, so the upper-case forms fill 0 to
    // 157 and the lower-case ones 158 to 315. Only the first letter counts: CMPSn is among the
    // former.
    for (std::size_t k = 0; k < 158; ++k) EXPECT_TRUE(std::isupper(list[k].name[0])) << k;
    for (std::size_t k = 158; k < 316; ++k) EXPECT_TRUE(std::islower(list[k].name[0])) << k;
    EXPECT_EQ(list.front().name, "AAA");
    EXPECT_EQ(list.back().name, "xor");
}

TEST(KeywordList, EveryStoredEntryInBothCasesWithItsListsColour) {
    CAsmColorizer colorizer;
    std::map<std::string, COLORREF> byName;
    for (const Keyword& k : ListOf(colorizer)) byName[k.name] = k.colour;

    std::set<std::string> expected;
    for (const auto& [list, colour] : {std::pair{kDirectiveList, RGB(155, 45, 202)},
                                       std::pair{kInstructionList, RGB(0, 0, 255)}}) {
        for (const std::string& name : Split(list)) {
            // Each entry is stored as written and in lower case. A name in both lists would fail
            // for one of the colours, since a name has one record.
            for (const std::string& form : {name, Lower(name)}) {
                expected.insert(form);
                ASSERT_TRUE(byName.count(form)) << form;
                EXPECT_EQ(byName[form], colour) << form;
            }
        }
    }
    // With all expected names found, equal counts mean the colorizer holds no others.
    EXPECT_EQ(expected.size(), byName.size());
}

TEST(KeywordList, StoredSpellingsAreKeptLetterForLetter) {
    CAsmColorizer colorizer;
    std::set<std::string> names;
    for (const Keyword& k : ListOf(colorizer)) names.insert(k.name);
    for (const char* kept : {"MARCO",     "marco",     "CTD",   "ctd",  "XLT",  "xlt",   "LOOPNEW",
                             "LOOPNZW",   "CMPSn",     "cmpsn", "INSn", "insn", "OUTSn", "outsn",
                             "CMPXCHG8B", "cmpxchg8b", "MOVS",  "movs", "POPF", "pushf"})
        EXPECT_TRUE(names.count(kept)) << kept;
    // Names are kept byte for byte: CMPSn is stored and CMPSN is not; MOV and mov are, Mov is not.
    for (const char* absent : {"CMPSN", "MACRO", "XLAT", "CWDE ", "Mov", "AX", "ax", "cs"})
        EXPECT_FALSE(names.count(absent)) << absent;
}

TEST(Tables, KeywordStartMarksExactlyTheFirstLettersOfKeywords) {
    CAsmColorizer colorizer;
    // F, K, Q, U, V, Y and Z begin no keyword in either case, so their entries stay ActionNone.
    const std::string marked = "ABCDEGHIJLMNOPRSTWXabcdeghijlmnoprstwx";
    for (int c = 0; c < 256; ++c) {
        const unsigned char entry = colorizer.CodeTable()[c];
        if (marked.find(static_cast<char>(c)) != std::string::npos && c != 0)
            EXPECT_EQ(entry, KeywordStart) << c;
        else if (c == '"')
            EXPECT_EQ(entry, OpenDq);
        else if (c == '\'')
            EXPECT_EQ(entry, OpenSq);
        else if (c == ';')
            EXPECT_EQ(entry, OpenComment);
        else
            EXPECT_EQ(entry, ActionNone) << c;
    }
}

TEST(Tables, StringAndCommentTablesHoldOnlyTheirClosingByte) {
    CAsmColorizer colorizer;
    for (int c = 0; c < 256; ++c) {
        // Each table knows its own closing byte only, so a semicolon in quotes or a quote in a
        // comment means nothing. CR ends a comment; a line feed does not.
        EXPECT_EQ(colorizer.DqTable()[c], c == '"' ? CloseDq : ActionNone) << c;
        EXPECT_EQ(colorizer.SqTable()[c], c == '\'' ? CloseSq : ActionNone) << c;
        EXPECT_EQ(colorizer.CommentTable()[c], c == '\r' ? CloseComment : ActionNone) << c;
    }
}

TEST(Tables, DelimitersAreExactlyTheThirteenBytes) {
    CAsmColorizer colorizer;
    // Comma (0x2C) and colon (0x3A) are not among them, which is why MOV,AX and L1:MOV count as
    // single words.
    const std::set<int> delimiters = {0x00, 0x09, 0x0A, 0x0D, 0x20, 0x28, 0x29,
                                      0x2A, 0x3B, 0x5B, 0x5D, 0x7B, 0x7D};
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(colorizer.DelimTable()[c], delimiters.count(c) ? 1 : 0) << c;
}

TEST(Formats, BaseCommentAndStringAsBuilt) {
    CAsmColorizer colorizer;
    const CHARFORMAT& base = colorizer.m_fmtBase;
    EXPECT_EQ(base.cbSize, 60u);
    // The mask covers the four low effect bits along with size, colour, face, offset and character
    // set; with dwEffects 0, applying the base clears bold, italic, underline and strikeout.
    EXPECT_EQ(base.dwMask, 0xF800000Fu);
    EXPECT_EQ(base.dwEffects, 0u);
    // In twips, twentieths of a point: 180 is 9 points.
    EXPECT_EQ(base.yHeight, 180);
    EXPECT_EQ(base.yOffset, 0);
    EXPECT_EQ(base.crTextColor, 0x000000u);
    EXPECT_EQ(base.bCharSet, 0);
    EXPECT_EQ(base.bPitchAndFamily, 0x31);
    EXPECT_STREQ(base.szFaceName, "Tahoma");

    CHARFORMAT comment = base;
    // Only colour is in the mask, so applying it leaves face and height alone; the comparison
    // still covers the unused fields, which equal the base's.
    comment.dwMask = 0x40000000;
    comment.crTextColor = 0x00AA00;
    EXPECT_EQ(colorizer.CommentFormat(), comment);

    CHARFORMAT string = base;
    string.dwMask = CFM_COLOR;
    string.crTextColor = 0x2B3F9D;
    EXPECT_EQ(colorizer.StringFormat(), string);
}

TEST(Formats, KeywordFormatIsTheBaseWithTheListsColour) {
    CAsmColorizer colorizer;
    for (const KeywordEntry* k = colorizer.Keywords(); k; k = k->next.get()) {
        CHARFORMAT expected = colorizer.m_fmtBase;
        // Takes the colour from the record itself, so the comparison covers all the other fields.
        expected.crTextColor = k->format.crTextColor;
        ASSERT_EQ(k->format, expected) << k->name.get();
        // COLORREF holds red in its lowest byte: RGB(155, 45, 202) is 0xCA2D9B and RGB(0, 0, 255)
        // is 0xFF0000.
        ASSERT_TRUE(k->format.crTextColor == 0xCA2D9B || k->format.crTextColor == 0xFF0000);
    }
}

TEST(Formats, KeywordsKeepTahoma180AfterTheBaseChanges) {
    CAsmColorizer colorizer;
    colorizer.m_fmtBase.SetFaceName("DejaVu Sans Mono");
    colorizer.m_fmtBase.yHeight = 240;
    // Each record holds its own copy of the format made at building, so a font set later must not
    // show up here.
    for (const KeywordEntry* k = colorizer.Keywords(); k; k = k->next.get()) {
        ASSERT_STREQ(k->format.szFaceName, "Tahoma");
        ASSERT_EQ(k->format.yHeight, 180);
    }
    EXPECT_EQ(colorizer.CommentFormat().FaceName(), "Tahoma");
}

TEST(Building, InsertingAnEqualNameReplacesTheRecordInPlace) {
    BuildableColorizer colorizer;
    CHARFORMAT red = colorizer.m_fmtBase;
    red.crTextColor = RGB(255, 0, 0);
    colorizer.InsertKeyword("MOV", red);

    const std::vector<Keyword> list = ListOf(colorizer);
    ASSERT_EQ(list.size(), 316u);
    int movs = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k].name != "MOV") continue;
        ++movs;
        EXPECT_EQ(list[k].colour, RGB(255, 0, 0));
        // MOV is neither first nor last, so both neighbours exist; finding the same two proves the
        // record kept its place.
        EXPECT_EQ(list[k - 1].name, "MARCO");
        EXPECT_EQ(list[k + 1].name, "MOVS");
    }
    EXPECT_EQ(movs, 1);
}

TEST(Building, NewNamesGoInByteOrderAndEmptyPiecesAreSkipped) {
    BuildableColorizer colorizer;
    // Three names among the empty pieces: 316 + 3 = 319. Only the given spelling goes in; with mo
    // and zzz added too it would be 321.
    colorizer.AddKeywordList(",,MO,,ZZZ,@,", RGB(1, 2, 3));
    const std::vector<Keyword> list = ListOf(colorizer);
    ASSERT_EQ(list.size(), 319u);
    EXPECT_EQ(list.front().name, "@"); // 0x40 sorts before every letter
    std::vector<std::string> names;
    for (const Keyword& k : list) names.push_back(k.name);
    // A missing name gives the list's size, so the neighbour checks below fail for it.
    const auto at = [&](const std::string& n) {
        return std::find(names.begin(), names.end(), n) - names.begin();
    };
    EXPECT_EQ(at("MO") + 1, at("MOV")); // a prefix comes first
    // Z (0x5A) sorts after X and before a (0x61), which puts ZZZ between the last upper-case and
    // the first lower-case name.
    EXPECT_EQ(at("XOR") + 1, at("ZZZ"));
    EXPECT_EQ(at("ZZZ") + 1, at("aaa"));
    // Neither byte began a keyword before, so adding the names must have marked them.
    EXPECT_EQ(colorizer.CodeTable()[uint8_t('Z')], KeywordStart);
    EXPECT_EQ(colorizer.CodeTable()[uint8_t('@')], KeywordStart);

    colorizer.InsertKeyword("", colorizer.m_fmtBase);
    EXPECT_EQ(ListOf(colorizer).size(), 319u);
}

TEST(Building, FreeKeywordsEmptiesTheListAndClearsOnlyTheFirstByteMarks) {
    BuildableColorizer colorizer;
    colorizer.FreeKeywords();
    EXPECT_EQ(colorizer.Keywords(), nullptr);
    // The marks go with the records, while quotes and the semicolon keep their actions, which do
    // not depend on the list.
    for (int c = 0; c < 256; ++c) EXPECT_NE(colorizer.CodeTable()[c], KeywordStart) << c;
    EXPECT_EQ(colorizer.CodeTable()[uint8_t('"')], OpenDq);
    EXPECT_EQ(colorizer.CodeTable()[uint8_t('\'')], OpenSq);
    EXPECT_EQ(colorizer.CodeTable()[uint8_t(';')], OpenComment);
    // An empty list is a valid state: a lookup finds nothing.
    EXPECT_EQ(colorizer.MatchKeyword("MOV", 0), nullptr);
}
