/*
 * Pins the text rules behind a build: splitting a source path, deriving object and program names,
 * reading error lines from tool output, turning them into editor positions and choosing a code
 * page. The tests share no state and can run in any order. Table rows stream their input into the
 * failure message, so a failing row can be told from its neighbours.
 */
#include "build/core/build_text.h"
#include "build/core/error_line.h"
#include "build/core/run_codepage.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace build;

TEST(BuildText, PathPiecesAndReplacements) {
    // The directory keeps its trailing slash, so joining both parts gives the path back unchanged.
    const PathParts parts = SplitPath("/home/me/src/hello.asm");
    EXPECT_EQ(parts.directory, "/home/me/src/");
    EXPECT_EQ(parts.fileName, "hello.asm");
    EXPECT_EQ(SplitPath("hello.asm").directory, "");
    EXPECT_EQ(SplitPath("hello.asm").fileName, "hello.asm");

    // Matching is by exact case and reaches folder names too, which is why the capital path below
    // comes back untouched.
    EXPECT_EQ(ReplaceAll("/w/a.asm/hello.asm", ".asm", ".obj"), "/w/a.obj/hello.obj");
    EXPECT_EQ(ReplaceAll("/w/HELLO.ASM", ".asm", ".obj"), "/w/HELLO.ASM");
    EXPECT_EQ(ReplaceAll(".asm.asm", ".asm", ".o"), ".o.o");
}

TEST(BuildText, DerivedNamesFollowTheCaseOfTheExtension) {
    struct Case {
        const char* path;
        const char* from;
        const char* to;
        const char* derived;
    };
    // The search ignores case, but the replacement turns capital only for an all-capital match:
    // ".ASM" gives ".OBJ", while ".Asm" gives ".obj". The match need not end the path, so
    // "HELLO.ASM1" becomes "HELLO.OBJ1".
    const Case cases[] = {
        {"/w/hello.asm", ".asm", ".obj", "/w/hello.obj"},
        {"/w/HELLO.ASM", ".asm", ".obj", "/w/HELLO.OBJ"},
        {"/w/Hello.Asm", ".asm", ".obj", "/w/Hello.obj"},
        {"/w/MyProg.aSM", ".asm", ".exe", "/w/MyProg.exe"},
        {"/w/HELLO.OBJ", ".obj", ".exe", "/w/HELLO.EXE"},
        {"/w/Hello.obj", ".obj", ".exe", "/w/Hello.exe"},
        {"/W/Lib.ASM/X.ASM", ".asm", ".obj", "/W/Lib.OBJ/X.OBJ"}, // every occurrence, as before
        {"/w/HELLO.ASM1", ".asm", ".obj", "/w/HELLO.OBJ1"},
        {"/w/hello.as", ".asm", ".obj", "/w/hello.as"},
        {"/w/hello", ".asm", ".obj", "/w/hello"},
        {"", ".asm", ".obj", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceExtension(c.path, c.from, c.to), c.derived) << c.path;
}

TEST(BuildText, EveryLineFeedGetsACarriageReturn) {
    EXPECT_EQ(ExpandLineFeeds("a\nb\n"), "a\r\nb\r\n");
    // An existing carriage return is not recognised, so expanding the same text twice doubles it.
    EXPECT_EQ(ExpandLineFeeds("a\r\nb\r\n"), "a\r\r\nb\r\r\n");
    EXPECT_EQ(ExpandLineFeeds("\n\n"), "\r\n\r\n");
    EXPECT_EQ(ExpandLineFeeds("none"), "none");
    EXPECT_EQ(ExpandLineFeeds(""), "");
}

TEST(BuildText, OnlyTheExactErrorMarkerCounts) {
    // This marker in the compile output keeps a build from linking, so warnings must not match.
    EXPECT_TRUE(ContainsErrorMarker("x\n**Error** a.asm(3) bad\n"));
    EXPECT_FALSE(ContainsErrorMarker("*Warning* a.asm(3)\n"));
    EXPECT_FALSE(ContainsErrorMarker("**error** a.asm(3)\n"));
    EXPECT_FALSE(ContainsErrorMarker("*Error* a.asm(3)\n"));
}

TEST(ErrorLine, AtoiReadsLikeTheCLibrary) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks are skipped, a sign must touch its digits, and reading ends at the first
    // other character. Values out of range clamp to the int limits.
    const Case cases[] = {{"12", 12},
                          {"  7x", 7},
                          {"-3", -3},
                          {"+4", 4},
                          {"", 0},
                          {"abc", 0},
                          {"\t 5", 5},
                          {"- 5", 0},
                          {"0012", 12},
                          {"99999999999", INT_MAX},
                          {"-99999999999", INT_MIN}};
    for (const Case& c : cases) EXPECT_EQ(AtoiLike(c.text), c.value) << c.text;
}

TEST(ErrorLine, NumberBetweenTheFirstParentheses) {
    struct Case {
        std::string line;
        std::optional<int> line0;
    };
    // With 250 filler characters, whatever follows the nine-character marker or the filler lands
    // past position 255.
    const std::string longPrefix(250, 'x');
    // Results count from zero, so "(12)" gives 11. A marked line without a usable number reads as
    // 0 and gives -1, whereas nullopt means that no marker was found.
    const Case cases[] = {
        {"**Error** hello.asm(12) Undefined symbol", 11},
        {"*Warning* hello.asm(3) Operand size", 2},
        {"**Error** /home/a(b)/hello.asm(12) x", -1}, // "b" is no number
        {"**Error** /home/(7)/hello.asm(12) x", 6},
        {"**Error** hello.asm x", -1}, // no parentheses: no number
        {"**Error** a)b(5) x", -1},    // ")" before "(": empty number text
        {"12) **Error** x", 11},       // no "(": the text starts at the line's start
        {"**Error** hello.asm( 42 ) x", 41},
        {"Error: hello.asm(12)", std::nullopt},
        {"**error** hello.asm(12)", std::nullopt},
        {"Turbo Link  Version 1.0\r", std::nullopt},
        {longPrefix + "**Error** a.asm(3)", std::nullopt}, // marker beyond 255
        {"**Error** " + longPrefix + "(3)", -1},           // "(" beyond 255
        {"**Error** a.asm(" + longPrefix + ")", -1},       // ")" beyond 255
    };
    for (const Case& c : cases) EXPECT_EQ(MessageLine(c.line), c.line0) << c.line;
}

TEST(ErrorLine, NavigationKeepsThreeLinesAboveTheTarget) {
    struct Case {
        int n, shift, first;
        NavigationRequest expected;
    };
    // The target is n - shift, and scrollBy is target - 3 - first: for {11, 2, 0} the target is 9
    // and the scroll 6. Nothing is clamped, so negative results are expected.
    const Case cases[] = {
        {2, 0, 0, {-1, 2, 3}},    // "*Warning* hello.asm(3)"
        {11, 2, 0, {6, 9, 10}},   // two lines deleted since the compile
        {11, -1, 5, {4, 12, 13}}, // one line added
        {40, 0, 30, {7, 40, 41}},
        {-1, 0, 0, {-4, -1, 0}}, // no usable number: passed on as computed
    };
    for (const Case& c : cases) {
        const NavigationRequest got = NavigationFor(c.n, c.shift, c.first);
        EXPECT_EQ(got.scrollBy, c.expected.scrollBy) << c.n << " " << c.shift;
        EXPECT_EQ(got.selectFromLine, c.expected.selectFromLine) << c.n << " " << c.shift;
        EXPECT_EQ(got.selectToLine, c.expected.selectToLine) << c.n << " " << c.shift;
    }
}

TEST(RunCodepage, FollowsTheSourcesEncoding) {
    struct Case {
        std::string bytes;
        const char* codepage;
    };
    // Plain ASCII gives "437", well-formed UTF-8 beyond ASCII "utf8", and other bytes "936". A hex
    // escape swallows following hex digits, so the character after one must not be 0-9 or a-f.
    const Case cases[] = {
        {"msg db 'hello$'\r\n", "437"},
        {"", "437"},
        {"msg db '\xe4\xbd\xa0\xe5\xa5\xbd$'\r\n", "utf8"}, // 你好 in UTF-8
        {"\xef\xbb\xbfmsg db 'x'\r\n", "utf8"},             // a byte-order mark
        {"msg db '\xc4\xe3\xba\xc3$'\r\n", "936"},          // 你好 in GBK
        {"msg db '\xe4\xbd'\r\n", "936"},                   // UTF-8 cut short
        {"; \xc0\xafx\r\n", "936"},                         // an overlong form
    };
    for (const Case& c : cases) EXPECT_EQ(RunCodepageForSource(c.bytes), c.codepage) << c.bytes;
    // An unreadable file gives the same answer as an empty source.
    EXPECT_EQ(RunCodepageForFile("/nonexistent/quill/source.asm"), "437");
}
