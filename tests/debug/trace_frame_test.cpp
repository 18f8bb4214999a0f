// T and P as the processor has them: a load of SS takes the next instruction into the
// same step, and a step leaves the single-step interrupt's frame (IP, CS, FLAGS with
// TF) below SS:SP, where the book's stack experiment reads it with D SS:SP-6.
// The words in the transcripts are those the classic debugger shows for the same
// lines (recorded in DOSBox; its segments and fixed FLAGS bits differ by machine).

#include "../dosrun/process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dosrun_test;

std::string debugPath() {
    return std::string(QUILL_BIN_DIR) + "/debug";
}

// The lines that follow the "-" prompts, in an empty session (CS = SS = 0180).
std::string session(const std::string& commands) {
    fs::path dir = scratch() / "trace-frame";
    fs::create_directories(dir);
    Result r = runProgram({debugPath()}, commands, dir);
    EXPECT_EQ(r.exitCode, 0);
    return r.out;
}

const char kProgram[] = "a 100\n"
                        "mov ax,1234\n"
                        "mov ss,ax\n"
                        "mov sp,100\n"
                        "nop\n"
                        "push ax\n"
                        "pop ss\n"
                        "mov sp,80\n"
                        "int 3\n"
                        "nop\n"
                        "\n";

TEST(TraceStep, MovSsTakesTheNextInstructionAlong) {
    std::string out = session(std::string(kProgram) + "t\nt\nq\n");
    // The second T runs MOV SS,AX and MOV SP,0100 in one step.
    EXPECT_NE(out.find("-t\n"
                       "AX=1234  BX=0000  CX=0000  DX=0000  SP=0100  BP=0000  SI=0000  DI=0000\n"
                       "DS=0180  ES=0180  SS=1234  CS=0180  IP=0108   NV UP EI PL NZ NA PO NC\n"
                       "0180:0108 90            NOP\n"),
              std::string::npos)
        << out;
}

TEST(TraceStep, LeavesTheTrapFrameBelowTheStack) {
    std::string out =
        session(std::string(kProgram) + "t 2\nd ss:sp-6 l6\nt\nd ss:sp-6 l6\nt\nd ss:sp-6 l6\nq\n");
    // After each step the words below SP are the next IP, CS and FLAGS (TF set);
    // PUSH AX moved SP, and the frame moved with it.
    EXPECT_NE(
        out.find("-d ss:sp-6 l6\n"
                 "1234:00F0                                08 01 80 01 02 F3             ......\n"
                 "-t\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find("-d ss:sp-6 l6\n"
                 "1234:00F0                                09 01 80 01 02 F3             ......\n"
                 "-t\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find("-d ss:sp-6 l6\n"
                 "1234:00F0                          0A 01 80 01 02 F3                 ......\n"),
        std::string::npos)
        << out;
}

TEST(TraceStep, PopSsTakesTheNextInstructionAlong) {
    std::string out = session(std::string(kProgram) + "t 4\nt\nd ss:sp-6 l6\nq\n");
    // POP SS takes 1234 back and MOV SP,0080 runs in the same step.
    EXPECT_NE(out.find("SP=0080  BP=0000  SI=0000  DI=0000\n"
                       "DS=0180  ES=0180  SS=1234  CS=0180  IP=010E"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("-d ss:sp-6 l6\n"
                 "1234:0070                                0E 01 80 01 02 F3             ......\n"),
        std::string::npos)
        << out;
}

TEST(GoToBreakpoint, LeavesTheFrameOfItsInt3) {
    std::string out = session(std::string(kProgram) + "g\nd ss:sp-6 l6\nq\n");
    // INT 3 in the program pushed the address after it and FLAGS without TF.
    EXPECT_NE(
        out.find("-d ss:sp-6 l6\n"
                 "1234:0070                                0F 01 80 01 02 F2             ......\n"),
        std::string::npos)
        << out;
}

} // namespace
