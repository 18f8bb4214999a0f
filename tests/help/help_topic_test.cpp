// Which page F1 asks for: the word under the caret, and for INT the service AH selects.

#include "help/core/help_topic.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::vector<std::string> lines; // the caret's line last
    // The first match on the line counts: "ov" in "    mov ax, bx" gives column 5, inside the
    // mnemonic, and " next" gives column 10, just after LOOPNE.
    const char* caretBefore;        // the caret stands before this text on the last line
    const char* topic;
};

// The search for AH goes up from the INT, so the order of lines within a case matters. Functions
// come out as two hex digits: 61 gives 3DH, and 4C00h in AX gives its high byte, 4CH. A change
// whose value cannot be read, such as mov ah, bl, ends the search, so the older 9 above it must
// not show up.
const Case kCases[] = {
    {"mnemonic", {"    mov ax, bx"}, "ov", "MOV"},
    {"caret at the word's end", {"    loopne next"}, " next", "LOOPNE"},
    {"register", {"    mov ax, bx"}, "x, bx", "AX"},
    {"after a label", {"again: dec cx"}, "ec", "DEC"},
    {"directive", {"data segment"}, "segment", "SEGMENT"},
    {"lower case mnemonic after a comment line", {"; mov", "\tadd al, 1"}, "dd", "ADD"},
    {"blank", {"    mov ax, bx"}, "   mov", ""},
    {"INT with AH set just above", {"mov ah, 9", "int 21h"}, "nt", "INT 21H AH=09H"},
    {"caret on the number", {"mov ah, 4ch", "int 21h"}, "1h", "INT 21H AH=4CH"},
    {"AX gives AH", {"mov ax, 4C00h", "int 21h"}, "int", "INT 21H AH=4CH"},
    {"AH set further up", {"mov ah, 2", "mov dl, 'A'", "int 21h"}, "int", "INT 21H AH=02H"},
    {"xor clears AH", {"xor ah, ah", "int 16h"}, "int", "INT 16H AH=00H"},
    {"hex with leading zero", {"mov ah, 0Ah", "int 21h"}, "int", "INT 21H AH=0AH"},
    {"decimal function", {"mov ah, 61", "int 21h"}, "int", "INT 21H AH=3DH"},
    {"comment after AH", {"mov ah, 9 ; show it", "int 21h ; call DOS"}, "int", "INT 21H AH=09H"},
    {"the nearest setting wins", {"mov ah, 1", "mov ah, 2", "int 21h"}, "int", "INT 21H AH=02H"},
    {"an earlier INT ends the search", {"mov ah, 9", "int 21h", "int 21h"}, "int", "INT 21H"},
    {"AH changed unknowably", {"mov ah, 9", "mov ah, bl", "int 21h"}, "int", "INT 21H"},
    {"no AH at all", {"int 10h"}, "int", "INT 10H"},
    {"INT 20h needs no AH", {"mov ah, 9", "int 20h"}, "int", "INT 20H"},
    {"a compare does not change AH",
     {"mov ah, 1", "cmp ah, 2", "int 16h"},
     "int",
     "INT 16H AH=01H"},
    {"INT as a word elsewhere", {"    mov ax, int_count"}, "int_count", "INT_COUNT"},
};

TEST(HelpTopic, theCaretChoosesThePage) {
    for (const Case& c : kCases) {
        const std::string& line = c.lines.back();
        const std::size_t column = line.find(c.caretBefore);
        // A marker missing from its line would pass npos on as the column. This check ends the
        // whole loop, while a wrong topic below lets the later cases run.
        ASSERT_NE(column, std::string::npos) << c.name;
        EXPECT_EQ(help::TopicAt(c.lines, column), c.topic) << c.name;
    }
}

TEST(HelpTopic, onlyLinesWithinReachAreSearched) {
    std::vector<std::string> lines = {"mov ah, 9"};
    // With N nops the setting stands N + 1 lines above the INT, one too far. Erasing one nop below
    // brings it to N, the farthest line still searched.
    for (std::size_t i = 0; i < help::kLinesSearchedForAh; ++i) lines.push_back("nop");
    lines.push_back("int 21h");
    EXPECT_EQ(help::TopicAt(lines, 0), "INT 21H");
    lines.erase(lines.begin() + 1);
    EXPECT_EQ(help::TopicAt(lines, 0), "INT 21H AH=09H");
}

TEST(HelpTopic, nothingGivesNothing) {
    EXPECT_EQ(help::TopicAt({}, 0), "");
    EXPECT_EQ(help::TopicAt({""}, 0), "");
    EXPECT_EQ(help::TopicAt({"mov"}, 99), "MOV"); // past the end: the last word
}

} // namespace
