// Every message the assembler and the linker can print finds its Chinese page through the
// lookup F1 uses. The tools keep no table of their messages, so the catalogue is read from
// their sources: each call of error(, warning(, fatal( or fail( whose argument holds a
// string literal is one message; its literals are joined, with "NAME" where code (a name,
// a number) stands between them. The few messages written past those calls (a line
// printed straight away, a message built for a result) are found by their own patterns
// below. Then the tools run over small faulty programs and every
// message line they print must find a page as well.

#include "help/core/help_message.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the code between two literals is more than operators, brackets and a cast.
bool IsCode(std::string text) {
    for (const std::string cast : {"std::string("})
        for (size_t at; (at = text.find(cast)) != std::string::npos;) text.erase(at, cast.size());
    for (char ch : text)
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') return true;
    return false;
}

// The argument of the call whose '(' ends at `from`, up to its matching ')'.
std::string CallArgument(const std::string& source, size_t from) {
    int depth = 1;
    size_t at = from;
    for (; at < source.size() && depth > 0; ++at) {
        const char ch = source[at];
        if (ch == '"') {
            for (++at; at < source.size() && source[at] != '"'; ++at)
                if (source[at] == '\\') ++at;
        } else if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            --depth;
        }
    }
    return source.substr(from, at - from - 1);
}

// The message a call's argument writes, or empty when it holds no literal.
std::string SampleMessage(const std::string& argument) {
    std::string sample;
    size_t after = 0;
    bool any = false;
    for (size_t at = 0; at < argument.size(); ++at) {
        if (argument[at] != '"') continue;
        if (IsCode(argument.substr(after, at - after))) sample += "NAME";
        size_t end = at + 1;
        for (; end < argument.size() && argument[end] != '"'; ++end) {
            if (argument[end] == '\\') ++end;
            sample += argument[end];
        }
        any = true;
        after = at = end;
        after = end + 1;
    }
    if (!any) return {};
    if (IsCode(argument.substr(after))) sample += "NAME";
    return sample;
}

// Messages written past the calls: a line printed with its prefix ("**Error** **Fatal** ",
// "*Warning* ", "Fatal: "; the text up to a printf placeholder), a message given to a
// result without a place, one named `message` before it is handed on, and the options the
// assembler ignores.
const std::vector<std::regex>& DirectMessagePatterns() {
    static const std::vector<std::regex> patterns = {
        std::regex(R"re("(?:\*\*Error\*\* \*\*Fatal\*\* |\*Warning\* |Fatal: )([A-Z][^"%\\]+))re"),
        std::regex(R"re(Severity::\w+, "", 0, "([^"]+)")re"),
        std::regex(R"re(std::string message = "([^"]+)")re"),
        std::regex(R"re(warnings\.push_back\("([^"]+)")re"),
    };
    return patterns;
}

std::set<std::string> MessagesInSources() {
    static const std::regex call(R"(\b(error|warning|fatal|fail)\()");
    std::set<std::string> messages;
    for (const char* folder : {"/tools/asm", "/tools/link"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(QUILL_SOURCE_DIR) + folder)) {
            if (entry.path().extension() != ".cpp") continue;
            const std::string source = ReadFile(entry.path());
            for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end;
                 ++it) {
                const std::string message =
                    SampleMessage(CallArgument(source, size_t(it->position() + it->length())));
                // The object reader's complaints start in lower case: they reach the user
                // inside "Bad object file '...' (...)".
                if (!message.empty() && !std::islower(static_cast<unsigned char>(message[0])))
                    messages.insert(message);
            }
            for (const std::regex& direct : DirectMessagePatterns())
                for (std::sregex_iterator it(source.begin(), source.end(), direct), end; it != end;
                     ++it)
                    messages.insert((*it)[1].str());
        }
    return messages;
}

} // namespace

TEST(MessageCatalogue, samplesAreReadAsTheToolsWriteThem) {
    EXPECT_EQ(SampleMessage(R"("Undefined symbol: " + std::string(name))"),
              "Undefined symbol: NAME");
    EXPECT_EQ(SampleMessage(R"(directive + " without IF")"), "NAME without IF");
    EXPECT_EQ(SampleMessage(R"(std::string("Fixup overflow (") + why + ") at ")"),
              "Fixup overflow (NAME) at ");
    EXPECT_EQ(SampleMessage("msg"), "");
}

TEST(MessageCatalogue, everyMessageInTheSourcesHasAPage) {
    const std::set<std::string> messages = MessagesInSources();
    // The reading of the sources must find the catalogue, not a handful of calls.
    ASSERT_GT(messages.size(), 150u);
    ASSERT_TRUE(messages.count("Undefined symbol: NAME"));
    ASSERT_TRUE(messages.count("No source file given"));
    ASSERT_TRUE(messages.count("Out of memory"));
    ASSERT_TRUE(messages.count("Cannot write listing file: "));
    for (const std::string& message : messages)
        EXPECT_NE(help::MessageTopic(message), "") << "no page for: " << message;
}

namespace {

const std::string kTasm = std::string(QUILL_BIN_DIR) + "/tasm.exe";
const std::string kTlink = std::string(QUILL_BIN_DIR) + "/tlink.exe";

// A faulty program: its sources (the first is the main one), whether it is linked and the
// message it must bring (the check that the case still does what it was written for).
struct FaultyProgram {
    const char* expected;
    std::vector<std::string> sources;
    bool link = false;
    std::vector<std::string> linkArgs = {};
};

std::string Program(const std::string& body) {
    return "code segment\r\nassume cs:code, ds:code\r\nstart:\r\n" + body +
           "\r\nmov ah, 4ch\r\nint 21h\r\ncode ends\r\nend start\r\n";
}

// The lines of `output` that are messages: what the tools print that carries an error or a
// warning; the other lines (banner, file names, summary) must open no message page.
struct OutputLines {
    std::vector<std::string> messages, others;
};

OutputLines SplitOutput(const std::string& output) {
    OutputLines lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("**Error**", 0) == 0 || line.rfind("*Warning*", 0) == 0 ||
            line.rfind("Error:", 0) == 0 || line.rfind("Warning:", 0) == 0 ||
            line.rfind("Fatal:", 0) == 0)
            lines.messages.push_back(line);
        else
            lines.others.push_back(line);
    }
    return lines;
}

} // namespace

TEST(MessageCatalogue, everyMessageTheToolsPrintHasAPage) {
    const FaultyProgram cases[] = {
        {"Undefined symbol", {Program("mov ax, nothere")}},
        {"Illegal instruction", {Program("mvo ax, bx")}},
        {"Operand types do not match", {Program("mov al, bx")}},
        {"Symbol already defined", {Program("a1: nop\r\na1: nop")}},
        {"Extra characters on line", {Program("mov ax, bx cx")}},
        {"Value out of range", {Program("mov al, 300")}},
        {"Missing END directive", {"code segment\r\nnop\r\ncode ends\r\n"}},
        {"Segment not closed", {"code segment\r\nnop\r\nend\r\n"}},
        {"Hex number must start with a digit", {Program("mov ax, B800h")}},
        {"Memory to memory", {Program("mov x, y\r\nx dw 0\r\ny dw 0")}},
        {"Instruction needs", {Program("shl ax, 3")}},
        {"Argument needs type override", {Program("mov [bx], 1")}},
        {"is taken as the immediate value", {Program("mov ax, [1234h]")}},
        {"Illegal register in address", {Program("mov al, [ax]")}},
        {"Missing closing quote", {Program("msg db 'hello")}},
        {"Unexpected end of file", {Program("if 1\r\nnop")}},
        {"ENDIF without IF", {Program("endif")}},
        {"Procedure not closed", {"code segment\r\np1 proc\r\nnop\r\ncode ends\r\nend\r\n"}},
        {"Cannot open include file", {Program("include nosuch.inc")}},
        {"Constant expected", {Program("n = ax")}},
        {"Undefined public symbol", {"public nothere\r\n" + Program("nop")}},
        {"Unknown option", {Program("nop")}, false, {"/zz"}},
        {"Illegal operands", {Program("mov ds, 1234h")}},
        {"Too many operands", {Program("ret 2, 4")}},
        {"ENDS without open segment", {"data ends\r\n" + Program("nop")}},
        {"Conditional jump out of range", {Program("jz far1\r\ndb 300 dup(0)\r\nfar1: nop")}},
        {"Nested structures are not supported",
         {"s1 struc\r\ns2 struc\r\ns2 ends\r\ns1 ends\r\n" + Program("nop")}},
        {"ELSE", {Program("if 1\r\nnop\r\nelse\r\nnop\r\nelse\r\nnop\r\nendif")}},
        {"Missing required macro argument",
         {"m1 macro a:req\r\nmov ax, a\r\nendm\r\n" + Program("m1")}},
        {".ELSE takes no condition",
         {Program(".if ax == 1\r\ninc bx\r\n.else ax == 2\r\ndec bx\r\n.endif\r\n.endw")}},
        {"Cannot make a .com program", {Program("mov ax, code")}, true, {"/t"}},
        {"No stack", {Program("nop")}, true},
        {"No program entry point",
         {"code segment\r\nassume cs:code\r\nnop\r\ncode ends\r\nend\r\n"},
         true},
        {"Undefined symbol", {"extrn far_away:near\r\n" + Program("call far_away")}, true},
        {"is duplicated in module",
         {"public twice\r\n" + Program("twice: nop"),
          "public twice\r\nc2 segment\r\ntwice: nop\r\nc2 ends\r\nend\r\n"},
         true},
        {"Unable to open file", {Program("nop")}, true, {"absent.obj"}},
    };
    int index = 0;
    for (const FaultyProgram& c : cases) {
        const std::filesystem::path dir =
            quill::test::freshDir("message-catalogue-" + std::to_string(index++));
        std::string output;
        std::vector<std::string> objects;
        for (size_t i = 0; i < c.sources.size(); ++i) {
            const std::string name = "P" + std::to_string(i);
            std::ofstream(dir / (name + ".ASM"), std::ios::binary) << c.sources[i];
            std::vector<std::string> argv = {kTasm};
            if (!c.link) argv.insert(argv.end(), c.linkArgs.begin(), c.linkArgs.end());
            argv.push_back(name + ".ASM");
            const quill::test::ProcessResult run = quill::test::runProcess(argv, "", dir);
            output += run.out + run.err;
            objects.push_back(name + ".OBJ");
        }
        if (c.link) {
            std::vector<std::string> argv = {kTlink};
            argv.insert(argv.end(), objects.begin(), objects.end());
            argv.insert(argv.end(), c.linkArgs.begin(), c.linkArgs.end());
            const quill::test::ProcessResult run = quill::test::runProcess(argv, "", dir);
            output += run.out + run.err;
        }
        EXPECT_NE(output.find(c.expected), std::string::npos) << c.expected << "\n" << output;
        const OutputLines lines = SplitOutput(output);
        EXPECT_FALSE(lines.messages.empty()) << c.expected << "\n" << output;
        for (const std::string& line : lines.messages)
            EXPECT_NE(help::MessageTopic(line), "") << "no page for: " << line;
        for (const std::string& line : lines.others)
            EXPECT_EQ(help::MessageTopic(line), "") << "no message, yet a page: " << line;
        std::filesystem::remove_all(dir);
    }
}

TEST(MessageCatalogue, runsWithoutAProgramPrintNoLineWithoutItsPage) {
    const std::filesystem::path dir = quill::test::freshDir("message-catalogue-bare");
    const std::vector<std::vector<std::string>> runs = {
        {kTasm}, {kTasm, "absent.asm"}, {kTasm, "--help"}, {kTlink}, {kTlink, "--help"}};
    bool sawMessage = false;
    for (const std::vector<std::string>& argv : runs) {
        const quill::test::ProcessResult run = quill::test::runProcess(argv, "", dir);
        const OutputLines lines = SplitOutput(run.out + run.err);
        sawMessage = sawMessage || !lines.messages.empty();
        for (const std::string& line : lines.messages)
            EXPECT_NE(help::MessageTopic(line), "") << "no page for: " << line;
        for (const std::string& line : lines.others)
            EXPECT_EQ(help::MessageTopic(line), "") << "no message, yet a page: " << line;
    }
    EXPECT_TRUE(sawMessage);
    std::filesystem::remove_all(dir);
}
