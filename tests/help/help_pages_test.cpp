// The help pages as data: they parse, cover every keyword the editor colours and every
// DOS and BIOS service the runner carries out (and say so truly), and the flags each
// instruction page lists are the flags the runner's processor changes.

#include "help/core/help_pages.h"
#include "help/core/help_suggest.h"
#include "syntax/keyword_lists.h"

#include "instruction_set.h"
#include "machine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// These are read in this order into one library, so a page heading may not be repeated even across
// files.
const char* const kPageFiles[] = {"index.md",     "instructions.md", "directives.md",
                                  "registers.md", "interrupts.md",   "dos.md",
                                  "bios.md"};

// The library is built on first use and then shared, so Page pointers from different calls can be
// compared. A file that fails to load is reported in whichever test asks first, and the remaining
// files are still read.
const help::Library& Pages() {
    static const help::Library library = [] {
        help::Library pages;
        for (const char* name : kPageFiles) {
            std::ifstream in(std::string(QUILL_SOURCE_DIR "/resources/help/") + name);
            std::stringstream text;
            text << in.rdbuf();
            std::string error;
            // A file that cannot be opened shows up as empty text, so this check also catches a
            // missing page file.
            EXPECT_FALSE(text.str().empty()) << name;
            EXPECT_TRUE(pages.Parse(text.str(), &error)) << name << ": " << error;
        }
        return pages;
    }();
    return library;
}

// Splits a comma-separated list. The terminating zero closes the last word just as a comma would,
// so "A,B" gives "A" and "B", and an empty list gives one empty word.
std::vector<std::string> Split(const char* list) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = list;; ++p) {
        if (*p == ',' || *p == 0) {
            words.push_back(word);
            word.clear();
            if (*p == 0) break;
        } else {
            word += *p;
        }
    }
    return words;
}

// Words the editor colours as instructions that our assembler refuses: misspellings, the
// names that stand for a family (CMPSn) and forms it does not take; their pages name no
// processor and say so (help_assembler_test checks them against the assembler).
const std::set<std::string> kNotInstructions = {"CTD",   "XLT",       "CMPSN",   "INSN",
                                                "OUTSN", "CMPXCHG8B", "LOOPNEW", "LOOPNZW"};

TEST(HelpPages, everyColouredKeywordHasAPageThatSaysSomething) {
    for (const char* list : {kInstructionList, kDirectiveList})
        for (const std::string& keyword : Split(list)) {
            const help::Page* page = Pages().Find(keyword);
            // The assertion ends the test, since the next line reads through the pointer.
            ASSERT_NE(page, nullptr) << keyword;
            // The size is in bytes. A Chinese character takes three in UTF-8, so the limit asks
            // for about fourteen of them and catches pages that are little more than a heading.
            EXPECT_GT(page->body.size(), 40u) << keyword;
        }
}

TEST(HelpPages, everyInstructionPageNamesItsProcessorAndFlags) {
    for (const std::string& keyword : Split(kInstructionList)) {
        const help::Page* page = Pages().Find(keyword);
        ASSERT_NE(page, nullptr) << keyword;
        EXPECT_TRUE(page->hasFlags) << keyword;
        if (!kNotInstructions.count(help::Upper(keyword))) {
            EXPECT_FALSE(page->cpu.empty()) << keyword;
        }
    }
}

// Every coprocessor mnemonic the assembler knows, and each coprocessor directive, finds
// a page that names its processor.
TEST(HelpPages, everyCoprocessorInstructionAndDirectiveHasAPage) {
    for (const quill::x86::Form& f : quill::x86::instructionSet()) {
        if (!f.has(quill::x86::Fpu) || f.has(quill::x86::DecodeOnly)) continue;
        const help::Page* page = Pages().Find(f.mnemonic);
        ASSERT_NE(page, nullptr) << f.mnemonic;
        EXPECT_FALSE(page->cpu.empty()) << f.mnemonic;
        const bool on387 = f.cpu == quill::x86::Cpu::I386;
        if (on387 && page->cpu != "80387") {
            EXPECT_NE(page->body.find("80387"), std::string::npos) << f.mnemonic;
        }
    }
    for (const char* d : {".8087", "P8087", ".287", "P287", ".387", "P387", ".NO87", "FWAIT"})
        EXPECT_NE(Pages().Find(d), nullptr) << d;
}

TEST(HelpPages, registersAndTheIndexHavePages) {
    for (const char* key :
         {"INDEX", "AX",  "AL",  "AH",     "BX",  "CX",  "CL",    "DX",  "DL",    "SI",
          "DI",    "BP",  "SP",  "CS",     "DS",  "ES",  "SS",    "IP",  "FLAGS", "ZF",
          "CF",    "EAX", "PTR", "OFFSET", "SEG", "DUP", "MACRO", "ORG", "EQU"})
        EXPECT_NE(Pages().Find(key), nullptr) << key;
}

TEST(HelpPages, linksLeadToPages) {
    for (const help::Page& page : Pages().Pages()) {
        std::size_t at = 0;
        // The search looks for the link target as it is written in the page source, after the
        // opening parenthesis.
        while ((at = page.body.find("(help:", at)) != std::string::npos) {
            const std::size_t end = page.body.find(')', at);
            ASSERT_NE(end, std::string::npos);
            // "(help:" is 6 characters long. In "(help:MUL)" at 0 the closing parenthesis is at 9,
            // so the key is the 9 - 0 - 6 = 3 characters from 6 on.
            std::string key = page.body.substr(at + 6, end - at - 6);
            // Links write blanks and equals signs in escaped form, while pages are found by the
            // plain key: "INT%2021H%20AH%3D4BH" becomes "INT 21H AH=4BH".
            for (std::size_t p; (p = key.find("%20")) != std::string::npos;) key.replace(p, 3, " ");
            for (std::size_t p; (p = key.find("%3D")) != std::string::npos;) key.replace(p, 3, "=");
            EXPECT_NE(Pages().Find(key), nullptr) << page.heading << " links to " << key;
            // Goes on from the closing parenthesis, so several links in one body are all followed.
            at = end;
        }
    }
}

TEST(HelpPages, renderedPagesStateTheirFactsInChinese) {
    const std::string mul = help::Render(*Pages().Find("MUL"));
    EXPECT_NE(mul.find("# MUL"), std::string::npos);
    EXPECT_NE(mul.find("**处理器：** 8086 起"), std::string::npos);
    // Flags that are set by the result and flags left undefined are stated apart; the flag test at
    // the end of the file treats them differently too.
    EXPECT_NE(mul.find("**影响的标志：** OF CF；**不确定：** SF ZF AF PF"), std::string::npos);
    const std::string popf = help::Render(*Pages().Find("POPF"));
    EXPECT_NE(popf.find("全部（从栈中取回）"), std::string::npos);
    EXPECT_NE(help::Render(*Pages().Find("MOV")).find("**影响的标志：** 无"), std::string::npos);
    // rfind with start 0 can match at the very beginning and nowhere else, so this checks that the
    // text starts with the heading.
    EXPECT_EQ(help::Render(*Pages().Find("INDEX")).rfind("# 帮助索引\n", 0), 0u);
    const std::string exec = help::Render(*Pages().Find("INT 21H AH=4BH"));
    EXPECT_NE(exec.find("不支持"), std::string::npos);
    EXPECT_NE(help::Render(*Pages().Find("INT 21H AH=09H")).find("支持"), std::string::npos);
}

TEST(HelpPages, malformedSourcesAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"## MOV\n@colour: red\n", "line 2"},
        {"## MOV\ntext\n## mov\n", "a second page for MOV"},
        {"## INT 21h, BX=1\n", "line 1"},
        {"stray text\n## MOV\n", "text before the first page"},
        {"## MOV\n@runner: maybe\n", "line 2"},
    };
    for (const Case& c : cases) {
        // A new library for each case, because most of them define MOV and would otherwise fail as
        // duplicates of an earlier one.
        help::Library library;
        std::string error;
        EXPECT_FALSE(library.Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
}

// ---- Words with no page ----------------------------------------------------------------

TEST(HelpPages, editDistanceCountsASwapAsOneEdit) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t d;
    };
    for (const Case& c :
         {Case{"mvo", "MOV", 1}, Case{"mvo", "movs", 2}, Case{"mov", "MOV", 0}, Case{"", "ax", 2},
          Case{"loop", "lop", 1}, Case{"push", "pop", 3}, Case{"abcd", "badc", 2}})
        EXPECT_EQ(help::EditDistance(c.a, c.b), c.d) << c.a << " " << c.b;
}

TEST(HelpPages, aWordWithNoPageIsOfferedTheClosestKeys) {
    for (const char* word : {"mvo", "MVO"}) {
        const std::vector<std::string> keys = help::ClosestKeys(Pages(), word);
        ASSERT_GE(keys.size(), 2u) << word;
        EXPECT_EQ(keys[0], "MOV");
        EXPECT_EQ(keys[1], "MOVS");
        EXPECT_LE(keys.size(), 5u);
    }
    const std::vector<std::string> loop = help::ClosestKeys(Pages(), "lopp");
    ASSERT_FALSE(loop.empty());
    EXPECT_EQ(loop[0], "LOOP");
    EXPECT_TRUE(help::ClosestKeys(Pages(), "qqqqqqqq").empty()); // nothing near: nothing offered
    EXPECT_TRUE(help::ClosestKeys(Pages(), "").empty());
}

// ---- The runner's services ------------------------------------------------------------

// A machine with nothing loaded, its input at its end and its output thrown away.
struct QuietMachine {
    QuietMachine() {
        // One descriptor serves both directions: reads report end of file at once and writes
        // vanish.
        null = ::open("/dev/null", O_RDWR);
        quill::dosrun::RunOptions options;
        // The 386 model lets the tests below use the instructions and 32-bit forms that an 8086
        // lacks.
        options.cpu = quill::dosrun::CpuModel::I386;
        options.inputFd = null;
        options.outputFd = null;
        machine = std::make_unique<quill::dosrun::Machine>(options);
        std::string error;
        // The process id keeps test programs that run at the same time apart. Within one process
        // the name is the same each time, so one QuietMachine must be gone before the next is
        // made.
        folder =
            std::filesystem::temp_directory_path() / ("quill-help-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(machine->loadEmpty(folder, error)) << error;
    }
    ~QuietMachine() {
        // The machine goes first, while the descriptor and folder it was given still exist; left
        // to the member destructors, it would outlive both.
        machine.reset();
        ::close(null);
        // With an error code the removal does not throw, which a destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    int null = -1;
    std::filesystem::path folder;
    std::unique_ptr<quill::dosrun::Machine> machine;
};

// What the runner writes on standard error while `body` runs.
std::string StandardErrorOf(const std::function<void()>& body) {
    // Text still buffered belongs to the real standard error, so it is written out before the
    // descriptor is switched.
    std::fflush(stderr);
    char name[] = "/tmp/quill-help-stderr.XXXXXX";
    const int file = ::mkstemp(name);
    // Keeps the original standard error so that it can be put back afterwards.
    const int saved = ::dup(2);
    ::dup2(file, 2);
    body();
    // Whatever `body` left in the buffer has to reach the file before descriptor 2 is restored.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Opened again by name to read from the start, since the offset of `file` stands after the
    // text just written.
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    ::close(file);
    ::unlink(name);
    return text.str();
}

// Whether the runner carries out INT `vector` with AH = `ah`, as it shows it: INT 21h
// reports a function it lacks; INT 15h and INT 1Ah set CF for one (and INT 15h AH=86h).
bool RunnerSupports(int vector, int ah) {
    // A new machine for each question, so nothing an earlier service changed can affect the
    // answer.
    QuietMachine m;
    quill::dosrun::Cpu& cpu = m.machine->cpu();
    cpu.reg8(quill::dosrun::AH) = uint8_t(ah);
    cpu.reg8(quill::dosrun::AL) = 0;
    cpu.reg16(quill::dosrun::BX) = 0x7777; // no handle, no memory block
    cpu.reg16(quill::dosrun::DX) = 0x0200; // an empty name, an empty buffer
    // With CX zero and DX 0x0200 the wait is 512 microseconds.
    cpu.reg16(quill::dosrun::CX) = 0;      // INT 15h AH=86h waits CX:DX microseconds: not 5 s
    // CF is cleared first, so a set CF afterwards comes from the call.
    cpu.setCarry(false);
    if (vector == 0x21) {
        // INT 21h is judged by its message and not by CF, because DOS also sets CF for ordinary
        // errors, such as the bad handle passed here.
        const std::string said = StandardErrorOf([&] { m.machine->hostCall(cpu, 0x21); });
        // This depends on the runner's wording: if the message changes, every function would count
        // as supported.
        return said.find("is not supported") == std::string::npos;
    }
    m.machine->hostCall(cpu, uint8_t(vector));
    return !(cpu.flags() & quill::dosrun::flag::CF);
}

// INT 10h and INT 16h answer an unknown function by doing nothing, which cannot be told
// from a function that does little; these are the ones the runner carries out.
const std::map<int, std::set<int>> kQuietServices = {
    {0x10,
     {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0E, 0x0F, 0x10, 0x11, 0x12,
      0x13, 0x1A}},
    {0x16, {0x00, 0x01, 0x02, 0x05, 0x10, 0x11, 0x12}},
};

TEST(HelpPages, everyServiceTheRunnerCarriesOutHasATruePage) {
    for (const int vector : {0x21, 0x15, 0x1A}) {
        for (int ah = 0; ah < 256; ++ah) {
            const bool supported = RunnerSupports(vector, ah);
            const help::Page* page = Pages().Find(help::ServiceKey(vector, ah));
            if (supported) {
                EXPECT_NE(page, nullptr) << help::ServiceKey(vector, ah)
                                         << " has no page: the runner carries it out, so write "
                                            "one in resources/help/dos.md or bios.md";
            }
            // A service the runner lacks may go without a page, but a page that exists has to tell
            // the truth about it.
            if (!page) continue;
            // A page without an @runner line ends the test here, as the next check reads the
            // value.
            ASSERT_TRUE(page->runner.has_value()) << page->heading;
            EXPECT_EQ(*page->runner, supported)
                << page->heading << ": its @runner line (and its text) no longer say what the "
                << "runner does";
        }
    }
    for (const auto& [vector, functions] : kQuietServices)
        for (int ah = 0; ah < 256; ++ah) {
            const help::Page* page = Pages().Find(help::ServiceKey(vector, ah));
            // A function missing from the table counts as not carried out, so a page for it must
            // say so.
            const bool supported = functions.count(ah) != 0;
            if (supported) {
                ASSERT_NE(page, nullptr) << help::ServiceKey(vector, ah);
            }
            if (page) {
                // A page without an @runner line gets the opposite of the right answer and so
                // fails. For a supported function value_or gives false, which differs from true.
                EXPECT_EQ(page->runner.value_or(!supported), supported) << page->heading;
            }
        }
    // Asks for the page of the interrupt as a whole, with no function number.
    for (const int vector : {0x10, 0x11, 0x12, 0x15, 0x16, 0x1A, 0x20, 0x21})
        EXPECT_NE(Pages().Find(help::ServiceKey(vector)), nullptr) << std::hex << vector;
}

// The keyboard's shift state: the runner answers from the BIOS data bytes its keyboard
// handler keeps, and the pages say so (they once said it was always 0).
TEST(HelpPages, shiftStatePagesSayWhatTheRunnerReturns) {
    for (const int ah : {0x02, 0x12}) {
        const help::Page* page = Pages().Find(help::ServiceKey(0x16, ah));
        ASSERT_NE(page, nullptr) << ah;
        EXPECT_EQ(page->runner, std::optional<bool>(true)) << page->heading;
        EXPECT_NE(page->body.find(ah == 0x02 ? "0040:0017h" : "0040:0018h"), std::string::npos)
            << page->heading;
        QuietMachine m;
        quill::dosrun::Cpu& cpu = m.machine->cpu();
        m.machine->memory().write8(0x417, 0x05); // right Shift and Ctrl down
        m.machine->memory().write8(0x418, 0x02);
        cpu.reg16(quill::dosrun::AX) = uint16_t(ah << 8);
        m.machine->hostCall(cpu, 0x16);
        if (ah == 0x02)
            EXPECT_EQ(cpu.reg8(quill::dosrun::AL), 0x05);
        else
            EXPECT_EQ(cpu.reg16(quill::dosrun::AX), 0x0205);
    }
}

// ---- Flags against the runner's processor ---------------------------------------------

using quill::dosrun::Cpu;
namespace flag = quill::dosrun::flag;

// The flags a page may name, as bits; TF is left out, since a set TF would trap after
// the instruction under test.
const std::map<std::string, uint32_t> kFlagBits = {
    {"CF", flag::CF}, {"PF", flag::PF}, {"AF", flag::AF}, {"ZF", flag::ZF}, {"SF", flag::SF},
    {"DF", flag::DF}, {"IF", flag::IF}, {"OF", flag::OF}, {"TF", 0}};
// Both the starting flags and the comparison are limited to these bits, so the instruction under
// test never starts with TF set.
constexpr uint32_t kChecked =
    flag::CF | flag::PF | flag::AF | flag::ZF | flag::SF | flag::DF | flag::IF | flag::OF;

// The bytes are placed at 0x100 and run as one step. `setup` is called after the registers get
// their random values, so it has the last word on them; most entries need none.
struct Encoding {
    const char* key;
    std::vector<uint8_t> bytes;
    // Keeps the operands where the instruction is defined (a divisor that fits, ...).
    std::function<void(Cpu&)> setup = nullptr;
};

// One encoding per instruction page, with register operands where it has a form with
// them (AX/BX, or AL/BL for byte forms; memory at DS:BX).
const std::vector<Encoding>& Encodings() {
    using quill::dosrun::AH;
    using quill::dosrun::AL;
    using quill::dosrun::BL;
    using quill::dosrun::CX;
    static const std::vector<Encoding> table = {
        {"ADD", {0x01, 0xD8}},
        {"ADC", {0x11, 0xD8}},
        {"SUB", {0x29, 0xD8}},
        {"SBB", {0x19, 0xD8}},
        {"CMP", {0x39, 0xD8}},
        {"AND", {0x21, 0xD8}},
        {"OR", {0x09, 0xD8}},
        {"XOR", {0x31, 0xD8}},
        {"TEST", {0x85, 0xD8}},
        {"INC", {0x40}},
        {"DEC", {0x48}},
        {"NEG", {0xF7, 0xD8}},
        {"NOT", {0xF7, 0xD0}},
        {"MUL", {0xF6, 0xE3}},
        {"IMUL", {0xF6, 0xEB}},
        {"DIV",
         {0xF6, 0xF3},
         [](Cpu& c) {
             c.reg8(AH) = 0;
             c.reg8(BL) |= 1;
         }},
        {"IDIV",
         {0xF6, 0xFB},
         [](Cpu& c) {
             c.reg8(AH) = 0;
             c.reg8(AL) &= 0x7F;
             c.reg8(BL) = uint8_t((c.reg8(BL) & 0x7F) | 1);
         }},
        {"XADD", {0x0F, 0xC1, 0xD8}},
        {"AAA", {0x37}},
        {"AAS", {0x3F}},
        {"DAA", {0x27}},
        {"DAS", {0x2F}},
        {"AAM", {0xD4, 0x0A}},
        {"AAD", {0xD5, 0x0A}},
        {"SHL", {0xD1, 0xE0}},
        {"SHR", {0xD1, 0xE8}},
        {"SAR", {0xD1, 0xF8}},
        {"ROL", {0xD1, 0xC0}},
        {"ROR", {0xD1, 0xC8}},
        {"RCL", {0xD1, 0xD0}},
        {"RCR", {0xD1, 0xD8}},
        {"SHLD", {0x0F, 0xA4, 0xD8, 0x04}},
        {"SHRD", {0x0F, 0xAC, 0xD8, 0x04}},
        {"BSF", {0x0F, 0xBC, 0xC3}},
        {"BSR", {0x0F, 0xBD, 0xC3}},
        {"BT", {0x0F, 0xA3, 0xD8}},
        {"BTS", {0x0F, 0xAB, 0xD8}},
        {"BTR", {0x0F, 0xB3, 0xD8}},
        {"BTC", {0x0F, 0xBB, 0xD8}},
        {"CMPXCHG", {0x0F, 0xB1, 0xD8}},
        {"CMPXCHG8B", {0x0F, 0xC7, 0x0F}},
        {"MOV", {0x89, 0xD8}},
        {"XCHG", {0x93}},
        {"LEA", {0x8D, 0x07}},
        {"LDS", {0xC5, 0x07}},
        {"LES", {0xC4, 0x07}},
        {"LSS", {0x0F, 0xB2, 0x07}},
        {"MOVSX", {0x0F, 0xBE, 0xC3}},
        {"MOVZX", {0x0F, 0xB6, 0xC3}},
        {"XLAT", {0xD7}},
        {"CBW", {0x98}},
        {"CWD", {0x99}},
        {"CDQ", {0x66, 0x99}},
        {"CWDE", {0x66, 0x98}},
        {"CLC", {0xF8}},
        {"STC", {0xF9}},
        {"CMC", {0xF5}},
        {"CLD", {0xFC}},
        {"CLI", {0xFA}},
        {"STI", {0xFB}},
        {"PUSHF", {0x9C}},
        {"POPF", {0x9D}},
        {"SAHF", {0x9E}},
        {"LAHF", {0x9F}},
        {"IN", {0xE4, 0x61}},
        {"OUT", {0xE6, 0x61}},
        {"LOOP", {0xE2, 0x00}},
        {"LOOPE", {0xE1, 0x00}},
        {"LOOPNE", {0xE0, 0x00}},
        {"LOOPNEW", {0xE0, 0x00}},
        {"JCXZ", {0xE3, 0x00}},
        {"JMP", {0xEB, 0x00}},
        {"CALL", {0xE8, 0x00, 0x00}},
        {"RET", {0xC3}},
        {"RETN", {0xC3}},
        {"RETF", {0xCB}},
        {"INT", {0xCD, 0x80}},
        {"INTO", {0xCE}},
        {"IRET", {0xCF}},
        {"HLT", {0xF4}},
        {"NOP", {0x90}},
        {"WAIT", {0x9B}},
        {"LOCK", {0xF0, 0x90}},
        {"ENTER", {0xC8, 0x04, 0x00, 0x00}},
        {"LEAVE", {0xC9}},
        {"PUSH", {0x50}},
        {"POP", {0x58}},
        {"PUSHA", {0x60}},
        {"POPA", {0x61}},
        {"MOVS", {0xA4}},
        {"CMPS", {0xA6}},
        {"CMPSN", {0xA7}},
        {"SCAS", {0xAE}},
        {"LODS", {0xAC}},
        {"STOS", {0xAA}},
        {"INSB", {0x6C}, [](Cpu& c) { c.reg16(quill::dosrun::DX) = 0x61; }},
        {"OUTSB", {0x6E}, [](Cpu& c) { c.reg16(quill::dosrun::DX) = 0x61; }},
        {"REP", {0xF3, 0xA4}, [](Cpu& c) { c.reg16(CX) &= 7; }},
        {"REPE", {0xF3, 0x90}},
        {"REPNE", {0xF2, 0x90}},
        {"JE", {0x74, 0x00}},
        {"JNE", {0x75, 0x00}},
        {"JA", {0x77, 0x00}},
        {"JAE", {0x73, 0x00}},
        {"JB", {0x72, 0x00}},
        {"JBE", {0x76, 0x00}},
        {"JG", {0x7F, 0x00}},
        {"JGE", {0x7D, 0x00}},
        {"JL", {0x7C, 0x00}},
        {"JLE", {0x7E, 0x00}},
        {"JO", {0x70, 0x00}},
        {"JNO", {0x71, 0x00}},
        {"JS", {0x78, 0x00}},
        {"JNS", {0x79, 0x00}},
        {"JP", {0x7A, 0x00}},
        {"JNP", {0x7B, 0x00}},
    };
    return table;
}

// Combines flag names into a mask. A name missing from kFlagBits fails the test and adds nothing,
// while TF is accepted but contributes no bit.
uint32_t Bits(const std::vector<std::string>& names) {
    uint32_t bits = 0;
    for (const std::string& name : names) {
        const auto it = kFlagBits.find(name);
        EXPECT_NE(it, kFlagBits.end()) << name;
        if (it != kFlagBits.end()) bits |= it->second;
    }
    return bits;
}

TEST(HelpPages, everyInstructionPageHasAnEncodingHere) {
    std::set<const help::Page*> covered;
    for (const Encoding& e : Encodings()) covered.insert(Pages().Find(e.key));
    for (const std::string& keyword : Split(kInstructionList)) {
        const help::Page* page = Pages().Find(keyword);
        if (kNotInstructions.count(help::Upper(keyword))) continue; // nothing of ours to run
        EXPECT_TRUE(covered.count(page)) << keyword;
    }
}

// Each instruction runs from many random states; the flags that change must be ones the
// page names (changed or undefined), and each flag it names as changed must change in
// some run. An instruction the runner refuses must say so on its page.
TEST(HelpPages, flagsOnEveryPageAreTheRunnersFlags) {
    // The fixed seed gives the same states on every run, so a failure can be repeated.
    std::mt19937 random(17);
    for (const Encoding& e : Encodings()) {
        const help::Page* page = Pages().Find(e.key);
        ASSERT_NE(page, nullptr) << e.key;
        ASSERT_TRUE(page->hasFlags) << e.key;
        // A machine per encoding, so memory written by one instruction does not reach the next.
        QuietMachine m;
        Cpu& cpu = m.machine->cpu();
        const uint16_t cs = cpu.seg(quill::dosrun::CS);
        uint32_t changed = 0;
        bool refused = false;
        for (int run = 0; run < 200 && !refused; ++run) {
            // The registers are all made random first; the lines below then narrow those that must
            // point somewhere known.
            for (int r = 0; r < 8; ++r) cpu.reg16(r) = uint16_t(random());
            // Matches the block at 0xF000 filled below, so the first word popped is the one
            // written there.
            cpu.reg16(quill::dosrun::SP) = 0xF000;
            cpu.reg16(quill::dosrun::BX) &= 0x0FFF; // memory operands inside the program's segment
            cpu.reg16(quill::dosrun::SI) &= 0x0FFF;
            cpu.reg16(quill::dosrun::DI) &= 0x0FFF;
            // Set again for each run, since an instruction such as LDS or LES loads a new segment
            // value in the run before.
            cpu.setSeg(quill::dosrun::DS, cs);
            cpu.setSeg(quill::dosrun::ES, cs);
            cpu.setSeg(quill::dosrun::SS, cs);
            if (e.setup) e.setup(cpu);
            // Words on the stack for POPF, IRET and RET to take, with TF clear.
            for (uint16_t at = 0xF000; at < 0xF010; at += 2)
                m.machine->memory().write16At(cs, at, uint16_t(random() & ~0x0100u));
            // RETF and IRET take IP from 0xF000 and CS from 0xF002, so the second word is the
            // program's own segment and not a random one.
            m.machine->memory().write16At(cs, 0xF002, cs);
            // Bit 1 of the flags register is fixed at 1 on x86, so it is set here as well.
            const uint32_t before = (random() & kChecked) | 0x0002;
            cpu.setFlags(before);
            cpu.setIp(0x0100);
            for (std::size_t i = 0; i < e.bytes.size(); ++i)
                m.machine->memory().writeAt(cs, uint16_t(0x100 + i), e.bytes[i]);
            const quill::dosrun::Stop stop = m.machine->step();
            if (stop == quill::dosrun::Stop::Unsupported) {
                refused = true;
                break;
            }
            // The exclusive or marks the flags that differ after the step, and the results add up
            // over the runs. A flag that starts clear and ends set once in 200 runs is marked for
            // good.
            changed |= (cpu.flags() ^ before) & kChecked;
        }
        if (refused) {
            // A page with no @runner line is not enough here: it has to state false outright.
            EXPECT_EQ(page->runner, std::optional<bool>(false))
                << e.key << ": the runner refuses it, and the page must say so";
            continue;
        }
        EXPECT_NE(page->runner, std::optional<bool>(false)) << e.key << " runs in the runner";
        // POPF and IRET load the flags from the random word on the stack, so no list of names is
        // checked, just that something changed.
        if (page->flagsFromStack) {
            EXPECT_NE(changed, 0u) << e.key;
            continue;
        }
        const uint32_t named = Bits(page->flags) & kChecked;
        // Undefined flags may change but need not. The MUL page names OF and CF and leaves SF, ZF,
        // AF and PF undefined: a changed SF passes, whereas a CF that never changed fails the
        // second check.
        const uint32_t allowed = named | Bits(page->undefined);
        EXPECT_EQ(changed & ~allowed, 0u)
            << e.key << " changes flags its page does not name: " << std::hex
            << (changed & ~allowed);
        EXPECT_EQ(named & ~changed, 0u)
            << e.key << " never changed flags its page names: " << std::hex << (named & ~changed);
    }
}

} // namespace
