// A bare program name finds the file in the case it was typed before the same name in
// another case, in the runner and in the debugger; other cases still find it.

#include "process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dosrun_test;

// A .com program that writes one letter and ends.
std::string letterProgram(char letter) {
    const uint8_t code[] = {0xB4, 0x02, 0xB2, uint8_t(letter), 0xCD, 0x21, 0xB8, 0x00,
                            0x4C, 0xCD, 0x21};
    return std::string(reinterpret_cast<const char*>(code), sizeof code);
}

struct Case {
    const char* typed;
    char runs; // the letter of the program that runs
};

TEST(ProgramName, TheExactCaseComesFirst) {
    fs::path dir = scratch() / "program-name";
    fs::create_directories(dir);
    writeFile(dir / "HELLO.COM", letterProgram('U'));
    writeFile(dir / "hello.com", letterProgram('l'));
    writeFile(dir / "Other.com", letterProgram('o'));
    const Case cases[] = {
        {"hello.com", 'l'}, {"HELLO.COM", 'U'}, {"hello", 'l'},
        {"HELLO", 'U'},     {"other.com", 'o'}, {"OTHER", 'o'},
    };
    const std::string debug = std::string(QUILL_BIN_DIR) + "/debug";
    for (const Case& c : cases) {
        Result run = runProgram({dosrunPath(), c.typed}, "", dir);
        EXPECT_EQ(run.out, std::string(1, c.runs)) << c.typed;
        Result session = runProgram({debug, c.typed}, "g\nq\n", dir);
        EXPECT_EQ(session.out, std::string("-g\n") + c.runs + "\nProgram terminated normally\n-q\n")
            << c.typed;
    }
}

} // namespace
