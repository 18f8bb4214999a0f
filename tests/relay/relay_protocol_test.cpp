/*
 * Checks the relay's choices and byte layouts by direct calls, with no process or socket involved.
 * An argument is first turned into a mode, and the mode together with the relay's own path decides
 * the command, so the composed-line test passes the result of ChooseMode on to ComposeCommand.
 * Blocks and headers are compared byte by byte, because sender and receiver must agree on every
 * position.
 */
#include "relay/relay_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quill::relay::Mode;

// The search covers the whole argument, not just its end: "dir.exe/b" runs and "x.asm.obj"
// assembles. Whatever matches neither is linked, even an empty text; only a null pointer is
// refused.
TEST(RelayMode, ChosenBySearchesThatIgnoreCaseWithExeFirst) {
    struct Case {
        const char* argument;
        Mode mode;
    };
    const Case cases[] = {
        {"hello.asm", Mode::Assemble}, {"hello.obj", Mode::Link},
        {"hello.exe", Mode::Run},      {"a.exe.asm", Mode::Run},
        {"HELLO.ASM", Mode::Assemble}, {"Hello.Asm", Mode::Assemble},
        {"HELLO.EXE", Mode::Run},      {"prog.Exe", Mode::Run},
        {"A.EXE.ASM", Mode::Run},      {"HELLO.OBJ", Mode::Link},
        {"hello.as", Mode::Link},      {"my", Mode::Link},
        {"x.asm.obj", Mode::Assemble}, {"", Mode::Link},
        {"dir.exe/b", Mode::Run},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quill::relay::ChooseMode(c.argument), c.mode) << c.argument;
    EXPECT_EQ(quill::relay::ChooseMode(nullptr), Mode::Refusal);
}

TEST(RelayCommand, PrefixIsTheRelayFolderWithItsSeparator) {
    EXPECT_EQ(quill::relay::CommandPrefix("/opt/asm/toolrelay"), "/opt/asm/");
    EXPECT_EQ(quill::relay::CommandPrefix("./toolrelay"), "./");
    EXPECT_EQ(quill::relay::CommandPrefix("toolrelay"), "");
    EXPECT_EQ(quill::relay::CommandPrefix("/toolrelay"), "/");
}

TEST(RelayCommand, ComposedLines) {
    struct Case {
        const char* argv0;
        const char* argument;
        std::string line;
    };
    // The folder goes in front of the two tools only. In run mode the argument is the command, so
    // "hello.exe" stays as it is.
    const Case cases[] = {
        {"/opt/asm/toolrelay", "hello.asm", "/opt/asm/tasm.exe hello.asm"},
        {"/opt/asm/toolrelay", "hello.obj", "/opt/asm/tlink.exe /x hello.obj"},
        {"/opt/asm/toolrelay", "hello.exe", "hello.exe"},
        {"toolrelay", "hello.asm", "tasm.exe hello.asm"},
        {"toolrelay", "hello.obj", "tlink.exe /x hello.obj"},
        {"/my tools/toolrelay", "hello.asm", "/my tools/tasm.exe hello.asm"},
    };
    for (const Case& c : cases) {
        const Mode mode = quill::relay::ChooseMode(c.argument);
        EXPECT_EQ(quill::relay::ComposeCommand(mode, c.argv0, c.argument), c.line) << c.argument;
    }
}

// The line for "/my tools/" cannot be split again without breaking the path, so the words are
// built separately and only the argument is cut.
TEST(RelayCommand, ArgumentVectorSplitsAtBlanksButKeepsTheToolPathWhole) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(quill::relay::CommandArguments(Mode::Assemble, "/my tools/toolrelay", "a.asm"),
              (Words{"/my tools/tasm.exe", "a.asm"}));
    EXPECT_EQ(quill::relay::CommandArguments(Mode::Link, "toolrelay", "a.obj"),
              (Words{"tlink.exe", "/x", "a.obj"}));
    EXPECT_EQ(quill::relay::CommandArguments(Mode::Assemble, "/t/toolrelay", "my  prog.asm"),
              (Words{"/t/tasm.exe", "my", "prog.asm"}));
    // Tabs split as well, blanks at the ends give no empty words, and quotes hold nothing
    // together.
    EXPECT_EQ(quill::relay::CommandArguments(Mode::Run, "/t/toolrelay", " \"a b\".exe\targ "),
              (Words{"\"a", "b\".exe", "arg"}));
    EXPECT_TRUE(quill::relay::SplitAtBlanks("  \t ").empty());
}

TEST(RelayBlock, TextThenZerosAndAtMost4095Bytes) {
    const quill::relay::Block empty = quill::relay::MakeBlock(nullptr, 0);
    for (const unsigned char byte : empty) ASSERT_EQ(byte, 0);

    const quill::relay::Block hello = quill::relay::MakeBlock("hello", 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hello.data())), "hello");
    for (std::size_t i = 5; i < hello.size(); ++i) ASSERT_EQ(hello[i], 0) << i;

    // Of 5000 bytes 4095 are kept, and the last of the 4096 stays zero to end the text.
    const std::string big(5000, 'x');
    const quill::relay::Block full = quill::relay::MakeBlock(big.data(), big.size());
    EXPECT_EQ(full.size(), 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.data())), std::string(4095, 'x'));
}

TEST(RelayWire, HeaderRoundTripsInLittleEndian) {
    const quill::relay::MessageHeader header{};
    const auto bytes = quill::relay::EncodeHeader(header);
    // Four fields of four bytes, lowest byte first: 1000 is 0x03E8 and becomes E8 03, 4096 is
    // 0x1000 and becomes 00 10.
    const unsigned char expected[quill::relay::kHeaderSize] = {0x4A, 0, 0, 0, 0xE8, 0x03, 0, 0,
                                                               1,    0, 0, 0, 0,    0x10, 0, 0};
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected));
    const quill::relay::MessageHeader back = quill::relay::DecodeHeader(bytes.data());
    EXPECT_EQ(back.message, 0x004Au);
    EXPECT_EQ(back.wParam, 1000u);
    EXPECT_EQ(back.dwData, 1u);
    EXPECT_EQ(back.cbData, 4096u);
    EXPECT_TRUE(quill::relay::IsAcceptableHeader(back));
    // One byte over the block size is refused, and so is another message number; wParam and dwData
    // may differ, and a size of 0 passes.
    EXPECT_FALSE(quill::relay::IsAcceptableHeader({0x004A, 1000, 1, 4097}));
    EXPECT_FALSE(quill::relay::IsAcceptableHeader({0x0010, 1000, 1, 16}));
    EXPECT_TRUE(quill::relay::IsAcceptableHeader({0x004A, 7, 9, 0}));
}
