// U's columns with long instructions, and the 0F 01 group as U shows it and the 386
// runs it in real mode.

#include "../dosrun/process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dosrun_test;

std::string session(const std::string& commands) {
    fs::path dir = scratch() / "unassemble-columns";
    fs::create_directories(dir);
    Result r = runProgram({std::string(QUILL_BIN_DIR) + "/debug", "--cpu", "386"}, commands, dir);
    EXPECT_EQ(r.exitCode, 0);
    return r.out;
}

TEST(UnassembleColumns, SevenBytesAndMoreKeepABlankBeforeTheMnemonic) {
    std::string out = session("e 100 26 81 87 34 12 78 56 c7 87 34 12 78 56\n"
                              "e 10d 66 c7 87 34 12 78 56 34 12\nu 100 l 16\nq\n");
    EXPECT_NE(out.find("-u 100 l 16\n"
                       "0180:0100 26818734127856 ADD     WORD PTR ES:[BX+1234],5678\n"
                       "0180:0107 C78734127856  MOV     WORD PTR [BX+1234],5678\n"
                       "0180:010D 66C787341278563412 MOV     DWORD PTR [BX+1234],12345678\n"),
              std::string::npos)
        << out;
}

TEST(SystemGroup, UShowsItAndThe386RunsItInRealMode) {
    std::string out = session("a 100\nsmsw ax\nsgdt [200]\nsidt [206]\nlidt [206]\n\n"
                              "u 100 l e\nt 4\nd 200 l c\nq\n");
    EXPECT_NE(out.find("-u 100 l e\n"
                       "0180:0100 0F01E0        SMSW    AX\n"
                       "0180:0103 0F01060002    SGDT    [0200]\n"
                       "0180:0108 0F010E0602    SIDT    [0206]\n"
                       "0180:010D 0F011E0602    LIDT    [0206]\n"),
              std::string::npos)
        << out;
    // The machine status word has ET set; the tables are where reset leaves them.
    EXPECT_NE(out.find("AX=0010  BX=0000"), std::string::npos) << out;
    EXPECT_NE(out.find("0180:0200  FF FF 00 00 00 00 FF 03-00 00 00 00"), std::string::npos) << out;
}

} // namespace
