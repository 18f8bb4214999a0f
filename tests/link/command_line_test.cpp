#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quill::link;

namespace {

struct CommandCase {
    std::vector<std::string> args;
    std::vector<std::string> objects;
    std::string program;
    std::string map;
    std::vector<std::string> libraries;
};

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, SplitsFieldsAndFillsDefaults) {
    const CommandCase& c = GetParam();
    std::ostringstream out;
    Messages messages(out);
    LinkCommand cmd = parseCommandLine(c.args, messages);
    EXPECT_EQ(cmd.objects, c.objects);
    EXPECT_EQ(cmd.programFile, c.program);
    EXPECT_EQ(cmd.mapFile, c.map);
    EXPECT_EQ(cmd.libraries, c.libraries);
    EXPECT_EQ(out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineTest,
    ::testing::Values(CommandCase{{"/x", "hello.obj"}, {"hello.obj"}, "hello.exe", "", {}},
                      CommandCase{{"hello"}, {"hello.obj"}, "hello.exe", "hello.map", {}},
                      CommandCase{{"HELLO.OBJ"}, {"HELLO.OBJ"}, "HELLO.EXE", "HELLO.MAP", {}},
                      CommandCase{{"a+b", "c"}, {"a.obj", "b.obj", "c.obj"}, "a.exe", "a.map", {}},
                      CommandCase{{"a", "+", "b,", "prog,", "out,", "x", "y.lib"},
                                  {"a.obj", "b.obj"},
                                  "prog.exe",
                                  "out.map",
                                  {"x.lib", "y.lib"}},
                      CommandCase{{"a.obj,,,lib"}, {"a.obj"}, "a.exe", "a.map", {"lib.lib"}},
                      CommandCase{{"/t", "/x", "c.obj"}, {"c.obj"}, "c.com", "", {}},
                      CommandCase{{"/m/x", "dir/m.o"}, {"dir/m.o"}, "dir/m.exe", "", {}},
                      CommandCase{
                          {"/X", "/3", "/v", "/tmp/p.obj"}, {"/tmp/p.obj"}, "/tmp/p.exe", "", {}}));

TEST(CommandLine, OptionsSetTheirFlags) {
    std::ostringstream out;
    Messages messages(out);
    LinkCommand cmd = parseCommandLine({"/m", "/t", "/c", "a"}, messages);
    EXPECT_TRUE(cmd.publicsInMap);
    EXPECT_TRUE(cmd.comProgram);
    EXPECT_TRUE(cmd.caseSensitive);
    // A second parse shows that the flags start off and do not carry over from the first.
    LinkCommand plain = parseCommandLine({"a"}, messages);
    EXPECT_FALSE(plain.publicsInMap || plain.comProgram || plain.caseSensitive);
}

// /v names the debug-info file beside the program, in the program's case.
TEST(CommandLine, DebugInfoFileFollowsTheProgramsName) {
    std::ostringstream out;
    Messages messages(out);
    struct Case {
        std::vector<std::string> args;
        std::string debugFile;
    } cases[] = {{{"/v", "hello"}, "hello.dbg"},
                 {{"/v", "HELLO.OBJ"}, "HELLO.DBG"},
                 {{"/v/x", "a,", "dir/Prog.Exe"}, "dir/Prog.dbg"},
                 {{"-v", "/t", "c.obj"}, "c.dbg"},
                 {{"hello"}, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(parseCommandLine(c.args, messages).debugFile, c.debugFile);
    EXPECT_TRUE(parseCommandLine({"/m", "/l", "a"}, messages).linesInMap);
    EXPECT_FALSE(parseCommandLine({"/m", "a"}, messages).linesInMap);
    EXPECT_EQ(out.str(), "");
}

TEST(CommandLine, UnknownOptionIsAWarningAndTheRestStillCounts) {
    std::ostringstream out;
    Messages messages(out);
    LinkCommand cmd = parseCommandLine({"/q", "/x", "hello.obj"}, messages);
    EXPECT_EQ(out.str(), "Warning: Unknown option /q\n");
    EXPECT_EQ(messages.warningCount(), 1);
    EXPECT_EQ(messages.errorCount(), 0);
    EXPECT_EQ(cmd.objects, std::vector<std::string>{"hello.obj"});
    EXPECT_EQ(cmd.mapFile, "");
}

TEST(CommandLine, NoObjectsGivesAnEmptyCommand) {
    std::ostringstream out;
    Messages messages(out);
    EXPECT_TRUE(parseCommandLine({"/x"}, messages).objects.empty());
    // The leading comma leaves the object field empty, so prog names the program and is no object.
    EXPECT_TRUE(parseCommandLine({",prog"}, messages).objects.empty());
}

} // namespace
