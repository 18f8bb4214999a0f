// The scan against a plain one-element-at-a-time reading of the same rules, over many
// generated texts and ranges: the same formats over the same positions, in the same order.

#include "recording_control.h"
#include "syntax/colorizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Application = RecordingControl::Application;

// Returns the first record in list order whose bytes match at i with a delimiter on both sides, or
// null. The start of the text counts as a delimiter; at its end the terminating zero is looked up
// in the table like any other byte.
const KeywordEntry* WalkFromHead(const CAsmColorizer& c, const unsigned char* text, int i) {
    for (const KeywordEntry* k = c.Keywords(); k; k = k->next.get()) {
        int n = 0;
        while (n < k->length && static_cast<unsigned char>(k->name[n]) == text[i + n]) ++n;
        // The length test comes first: after a partial match, text[i + k->length] could lie beyond
        // the terminator.
        if (n == k->length && (i == 0 || c.DelimTable()[text[i - 1]]) &&
            c.DelimTable()[text[i + k->length]])
            return k;
    }
    return nullptr;
}

// Every element through the class table of the state, the keyword list from its head.
std::vector<Application> ReferenceScan(const CAsmColorizer& c, const std::string& range, int base) {
    std::vector<Application> out;
    // The base format over the whole range comes first, so later entries paint over it. Positions
    // are absolute: base is added to each index in the range.
    out.push_back({base, base + static_cast<int>(range.size()), c.m_fmtBase});
    const auto* text = reinterpret_cast<const unsigned char*>(range.c_str());
    // The order must match the numbers that state takes below.
    const unsigned char* tables[] = {c.CodeTable(), c.DqTable(), c.SqTable(), c.CommentTable()};
    int state = 0; // Code, DqString, SqString, Comment
    int token = 0;
    int i = 0;
    while (text[i] != 0) {
        switch (tables[state][text[i]]) {
        case OpenDq:
            token = base + i, state = 1;
            break;
        case CloseDq:
            // The end is exclusive, so the 1 takes in the closing quote.
            out.push_back({token, base + i + 1, c.StringFormat()}), state = 0;
            break;
        case OpenSq:
            token = base + i, state = 2;
            break;
        case CloseSq:
            // A quote between a backslash and another quote does not close. In '\'' the quote at
            // index 2 is passed over and the one at index 3 closes, giving the range 0 to 4.
            if (text[i - 1] == '\\' && text[i + 1] == '\'') break;
            out.push_back({token, base + i + 1, c.StringFormat()}), state = 0;
            break;
        case OpenComment:
            token = base + i, state = 3;
            break;
        case CloseComment:
            // Unlike a string, a comment stops before the element that closes it, which keeps the
            // base format.
            out.push_back({token, base + i, c.CommentFormat()}), state = 0;
            break;
        case KeywordStart:
            if (const KeywordEntry* k = WalkFromHead(c, text, i)) {
                out.push_back({base + i, base + i + k->length, k->format});
                // Jumps past the word and skips the increment below, so the delimiter after it is
                // read with its own class: in "RET;x" the semicolon still opens a comment.
                i += k->length;
                continue;
            }
            break;
        }
        ++i;
    }
    // A token still open at the end of the range is coloured up to that end.
    if (state == 1 || state == 2) out.push_back({token, base + i, c.StringFormat()});
    if (state == 3) out.push_back({token, base + i, c.CommentFormat()});
    return out;
}

// The same seed gives the same text, so a failing case can be repeated from its number.
std::string GeneratedText(std::uint32_t seed, int pieces) {
    const char* const fragments[] = {"MOV",
                                     "mov",
                                     "Mov",
                                     "INT",
                                     "21h",
                                     "DB",
                                     "db",
                                     "REPNE",
                                     "rep",
                                     "LOOPNZW",
                                     "ax",
                                     "L1",
                                     "\xE4\xB8\xAD",
                                     "\xD6\xD0",
                                     " ",
                                     " ",
                                     ",",
                                     ":",
                                     "\r",
                                     "\r",
                                     "\t",
                                     ";",
                                     "'",
                                     "'",
                                     "\"",
                                     "\\",
                                     "(",
                                     ")",
                                     "[",
                                     "]",
                                     "*",
                                     "{",
                                     "}",
                                     "$",
                                     "0"};
    std::string text;
    for (int k = 0; k < pieces; ++k) {
        seed = seed * 1664525u + 1013904223u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods.
        text += fragments[(seed >> 16) % std::size(fragments)];
    }
    return text;
}

// ASSERT leaves just this helper, so the calling loops go on with their next seed or range. The
// size check comes first to keep expected[k] in bounds.
void ExpectSameApplications(const std::vector<Application>& actual,
                            const std::vector<Application>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        ASSERT_EQ(actual[k].start, expected[k].start) << k;
        ASSERT_EQ(actual[k].end, expected[k].end) << k;
        ASSERT_EQ(actual[k].format, expected[k].format) << k;
    }
}

TEST(ScanAgreement, WholeTextsAgreeWithTheReference) {
    const CAsmColorizer colorizer;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const std::string text = GeneratedText(seed, 200);
        RecordingControl control(text);
        // An end of -1 stands for the whole text.
        colorizer.ColorRange(0, -1, control);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExpectSameApplications(control.applications, ReferenceScan(colorizer, text, 0));
    }
}

TEST(ScanAgreement, RangesAgreeWithTheReference) {
    const CAsmColorizer colorizer;
    const std::string text = GeneratedText(99, 2000);
    const int size = static_cast<int>(text.size());
    std::uint32_t seed = 7;
    for (int round = 0; round < 500; ++round) {
        seed = seed * 1664525u + 1013904223u;
        const int start = static_cast<int>((seed >> 8) % size);
        // The length runs from 0 to 119, so empty ranges and ranges past the end of the text both
        // come up.
        const int end = start + static_cast<int>((seed >> 20) % 120);
        RecordingControl control(text);
        colorizer.ColorRange(start, end, control);
        const int last = std::min(end, size);
        SCOPED_TRACE("range " + std::to_string(start) + " " + std::to_string(end));
        // The reference sees the cut-out piece alone. Both sides must therefore start in plain
        // code, and treat the start of the range as a delimiter, even when it lies inside a string
        // or word of the full text.
        ExpectSameApplications(control.applications,
                               ReferenceScan(colorizer, text.substr(start, last - start), start));
    }
}

} // namespace
