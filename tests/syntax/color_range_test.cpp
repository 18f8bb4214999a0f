// The range scan, seen as the colour every position ends up with.
// Map letters: K instruction, D directive, C comment, S string, . base, ? not touched.

#include "recording_control.h"
#include "syntax/colorizer.h"

#include <gtest/gtest.h>

namespace {

// One scan: map has one letter per byte of text, start and end go to ColorRange as they are, and
// an end of -1 means the end of the text.
struct ScanCase {
    const char* what;
    std::string text;
    std::int32_t start;
    std::int32_t end;
    std::string map;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in failures instead
// of dumping the struct's bytes.
void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.what;
}

class ScanCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanCases, ColoursEveryPosition) {
    const ScanCase& c = GetParam();
    ASSERT_EQ(c.text.size(), c.map.size()) << "bad case";
    CAsmColorizer colorizer;
    RecordingControl control(c.text);
    colorizer.ColorRange(c.start, c.end, control);
    EXPECT_EQ(control.ColourMap(), c.map);
    // The range is read in a single fetch, however many tokens it holds.
    EXPECT_EQ(control.fetches.size(), 1u);
}

const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87"; // two characters, six bytes

// Three rules explain the less plain maps. Ends: a comment stops before its CR, while an open
// string takes CRs until a quote or the range's end. Words: only delimiters part them, so L1:MOV
// is one word and no keyword. Escapes: in single quotes, backslash and quote stay inside only when
// another quote follows, which then closes. In '\''x' MOV the string is 0 to 3, x is base, and the
// quote at 5 opens a new string to the end.
INSTANTIATE_TEST_SUITE_P(
    Scan, ScanCases,
    ::testing::Values(
        ScanCase{"caret line with comment", "mov ax,bx ; copy\r", 0, 17, "KKK.......CCCCCC."},
        ScanCase{"keyword at start", "MOV AX", 0, -1, "KKK..."},
        ScanCase{"mixed case is no keyword", "Mov AX\rmov AX", 0, -1, ".......KKK..."},
        ScanCase{"directive and string", "DB 'Hello$'", 0, -1, "DD.SSSSSSSS"},
        ScanCase{"comment right after keyword", "RET;back", 0, -1, "KKKCCCCC"},
        ScanCase{"empty comment", ";\rmov", 0, -1, "C.KKK"},
        ScanCase{"open string on caret line takes the CR", "DB \"abc\rMOV AX", 0, 8,
                 "DD.SSSSS??????"},
        ScanCase{"open single quote runs over lines", "DB 'ab\rMOV 'x\rRET", 0, -1,
                 "DD.SSSSSSSSS..KKK"},
        ScanCase{"open double quote runs to the end", "X \"ab\rcd", 0, -1, "..SSSSSS"},
        ScanCase{"open comment runs to the end", "NOP ; end", 0, -1, "KKK.CCCCC"},
        ScanCase{"backslash quote quote stays in the string", "'\\'' MOV", 0, -1, "SSSS.KKK"},
        ScanCase{"backslash quote then other closes", "'a\\' MOV", 0, -1, "SSSS.KKK"},
        ScanCase{"backslash quote quote then more", "'\\''x' MOV", 0, -1, "SSSS.SSSSS"},
        ScanCase{"backslash does not escape double quote", "\"a\\\" MOV", 0, -1, "SSSS.KKK"},
        ScanCase{"nothing inside strings and comments", "DB 'MOV;x' ; MOV 'y\"\rINT", 0, -1,
                 "DD.SSSSSSS.CCCCCCCCC.KKK"},
        ScanCase{"semicolon and quote inside double quotes", "\"a;b'c\" MOV", 0, -1, "SSSSSSS.KKK"},
        ScanCase{"comma is no delimiter", "MOV,AX", 0, -1, "......"},
        ScanCase{"label with space", "L1: MOV AX,BX", 0, -1, "....KKK......"},
        ScanCase{"label without space", "L1:MOV AX,BX", 0, -1, "............"},
        ScanCase{"Chinese comment", ";" + kChinese + "\rMOV AX", 0, -1, "CCCCCCC.KKK..."},
        ScanCase{"Chinese string then keyword", "DB '" + kChinese + "'\rINT 21h", 0, -1,
                 "DD.SSSSSSSS.KKK...."},
        ScanCase{"keyword glued to Chinese", "MOV" + kChinese + " " + kChinese + "MOV", 0, -1,
                 std::string(19, '.')},
        ScanCase{"middle line", "MOV AX\rmov bx ; c\rRET", 7, 18, "???????KKK....CCC.???"},
        ScanCase{"last line end beyond the text", "x\rRET", 2, 6, "??KKK"},
        ScanCase{"range cuts a keyword", "XCHG AX,BX", 1, 10, "?........."},
        ScanCase{"repeated instruction", "MOVS\rmovs", 0, -1, "KKKK.KKKK"}));

TEST(ColorRange, EmptyRangeAppliesOnlyTheBaseFormat) {
    CAsmColorizer colorizer;
    RecordingControl control("MOV AX");
    colorizer.ColorRange(2, 2, control);
    // The base is applied even to a range of no length, which touches no position.
    ASSERT_EQ(control.applications.size(), 1u);
    EXPECT_EQ(control.applications[0].format, colorizer.m_fmtBase);
    EXPECT_EQ(control.applications[0].start, control.applications[0].end);
    EXPECT_EQ(control.ColourMap(), "??????");
}

TEST(ColorRange, EmptyTextAppliesOnlyTheBaseFormat) {
    CAsmColorizer colorizer;
    RecordingControl control("");
    colorizer.ColorRange(0, -1, control);
    ASSERT_EQ(control.applications.size(), 1u);
    EXPECT_EQ(control.applications[0].format, colorizer.m_fmtBase);
}

TEST(ColorRange, AppliesTheBaseFirstThenOneFormatPerTokenInTextOrder) {
    CAsmColorizer colorizer;
    RecordingControl control("mov ax,bx ; copy\r");
    colorizer.ColorRange(0, 17, control);
    // Base over 0 to 17, mov over 0 to 3, the comment over 10 to 16: ends are exclusive, and the
    // CR at 16 stays base. Plain words such as ax,bx get no application of their own. The base
    // must come first, as it would otherwise paint over the token colours.
    ASSERT_EQ(control.applications.size(), 3u);
    const auto& a = control.applications;
    EXPECT_EQ(a[0].start, 0);
    EXPECT_EQ(a[0].end, 17);
    EXPECT_EQ(a[0].format, colorizer.m_fmtBase);
    EXPECT_EQ(a[1].start, 0);
    EXPECT_EQ(a[1].end, 3);
    EXPECT_EQ(a[1].format, colorizer.MatchKeyword("mov", 0)->format);
    EXPECT_EQ(a[2].start, 10);
    EXPECT_EQ(a[2].end, 16);
    EXPECT_EQ(a[2].format, colorizer.CommentFormat());
    EXPECT_EQ(control.fetches[0].start, 0);
    EXPECT_EQ(control.fetches[0].end, 17);
}

TEST(ColorRange, ReversedOrOutsideRangesStayWithinTheText) {
    CAsmColorizer colorizer;
    RecordingControl control("MOV AX");
    // A start past the end colours nothing, not even the swapped range 1 to 4.
    colorizer.ColorRange(4, 1, control);
    EXPECT_EQ(control.ColourMap(), "??????");
    // Both ends are cut to the text: -5 to 100 becomes 0 to 6.
    colorizer.ColorRange(-5, 100, control);
    EXPECT_EQ(control.ColourMap(), "KKK...");
    colorizer.ColorRange(3, -1, control); // an end of -1 reaches the end from any start
    // The log is not cleared between the calls, so the check covers all three.
    for (const auto& a : control.applications) {
        EXPECT_GE(a.start, 0);
        EXPECT_LE(a.end, 6);
        EXPECT_LE(a.start, a.end);
    }
}

TEST(ColorRange, BaseFaceAndHeightFollowTheViewWhileKeywordsKeepTheirs) {
    CAsmColorizer colorizer;
    colorizer.m_fmtBase.SetFaceName("DejaVu Sans Mono");
    colorizer.m_fmtBase.yHeight = 240;
    // The comment at 7 to 8 and the string at 10 to 12 carry only a colour, so the base's face and
    // height show through; keyword formats carry a full mask and bring their own Tahoma 180.
    RecordingControl control("MOV AX ;c\r'x'");
    colorizer.ColorRange(0, -1, control);
    EXPECT_EQ(control.ColourMap(), "KKK....CC.SSS");
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(control.FormatAt(p).FaceName(), "Tahoma");
        EXPECT_EQ(control.FormatAt(p).yHeight, 180);
    }
    for (std::size_t p = 3; p < 13; ++p) {
        EXPECT_EQ(control.FormatAt(p).FaceName(), "DejaVu Sans Mono") << p;
        EXPECT_EQ(control.FormatAt(p).yHeight, 240) << p;
    }
}

TEST(ColorRange, ScanStopsAtAnEmbeddedNul) {
    CAsmColorizer colorizer;
    // The explicit length keeps the NUL and MOV in the text. The scan ends at the NUL at 3 with
    // the string still open, yet the base, applied to the whole range first, covers 3 to 6.
    RecordingControl control(std::string("'ab\0MOV", 7));
    colorizer.ColorRange(0, -1, control);
    EXPECT_EQ(control.ColourMap(), "SSS....");
}

} // namespace
