// The shared program suite (tests/programs: NAME.asm, NAME.out, NAME.in):
// every program assembled by our tasm.exe and linked by tlink.exe runs in
// DOSBox (and in dosrun when it is built) with the expected output.
#include "link_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quill::link::test;
namespace fs = std::filesystem;

namespace {

std::string normalised(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes)
        if (b != '\r') s += char(b);
    return s;
}

std::string normalised(const std::string& text) {
    return normalised(std::vector<uint8_t>(text.begin(), text.end()));
}

struct SuiteProgram {
    std::string name;    // in the suite
    std::string dosName; // 8.3 name used in the scratch folder
    bool hasInput = false;
};

TEST(ProgramSuite, EveryProgramLinksAndRunsWithTheExpectedOutput) {
    fs::path suite = fs::path(QUILL_SOURCE_DIR) / "tests" / "programs";
    fs::path tasm = fs::path(QUILL_BIN_DIR) / "tasm.exe";
    if (!fs::exists(tasm)) GTEST_SKIP() << "tasm.exe is not in the bin folder";
    std::vector<fs::path> sources;
    if (fs::is_directory(suite))
        for (const auto& entry : fs::directory_iterator(suite))
            if (entry.path().extension() == ".asm") sources.push_back(entry.path());
    if (sources.empty()) GTEST_SKIP() << "the program suite is empty";
    std::sort(sources.begin(), sources.end());

    fs::path dir = freshDir("suite");
    std::vector<SuiteProgram> programs;
    for (size_t i = 0; i < sources.size(); ++i) {
        SuiteProgram p;
        p.name = sources[i].stem().string();
        p.dosName = "P" + std::to_string(i);
        fs::copy_file(sources[i], dir / (p.dosName + ".asm"));
        fs::path input = suite / (p.name + ".in");
        if (fs::exists(input)) {
            fs::copy_file(input, dir / (p.dosName + ".in"));
            p.hasInput = true;
        }
        ToolRun as = runIn(dir, "'" + tasm.string() + "' " + p.dosName + ".asm");
        ASSERT_TRUE(fs::exists(dir / (p.dosName + ".obj"))) << p.name << ":\n" << as.output;
        ToolRun ln = runLinker(dir, "/x " + p.dosName + ".obj");
        ASSERT_EQ(ln.exitCode, 0) << p.name << ":\n" << ln.output;
        programs.push_back(p);
    }

    fs::path dosrun = fs::path(QUILL_BIN_DIR) / "dosrun";
    if (fs::exists(dosrun)) {
        for (const SuiteProgram& p : programs) {
            std::string input = p.hasInput ? " < " + p.dosName + ".in" : " < /dev/null";
            ToolRun run = runIn(dir, "( '" + dosrun.string() + "' --cpu 386 " + p.dosName + ".exe" +
                                         input + " 2>/dev/null )");
            // dosrun may add a picture of the text screen after the program's
            // own output, so the expected text must begin its output.
            std::string expected = normalised(readBytes(suite / (p.name + ".out")));
            EXPECT_EQ(normalised(run.output).substr(0, expected.size()), expected)
                << p.name << " in dosrun";
        }
    }
    if (!haveDosbox()) GTEST_SKIP() << "dosbox is not installed";
    std::vector<std::string> names, inputs;
    for (const SuiteProgram& p : programs) {
        names.push_back(p.dosName + ".EXE");
        inputs.push_back(p.hasInput ? p.dosName + ".IN" : "");
    }
    std::vector<std::string> out = runInDosbox(dir, names, inputs);
    for (size_t i = 0; i < programs.size(); ++i)
        EXPECT_EQ(normalised(out[i]), normalised(readBytes(suite / (programs[i].name + ".out"))))
            << programs[i].name << " in DOSBox";
}

const char* kSmallMain = R"(        .model small
        .stack 200h
        extrn PrintStr:far
        .data
Greeting db 'From main', 13, 10, '$'
        .code
start:  mov ax, @data
        mov ds, ax
        mov dx, offset Greeting
        call PrintStr
        mov dx, offset Tail
        call PrintStr
        mov ax, 4c00h
        int 21h
        .data
Tail    db 'Tail', 13, 10, '$'
Buffer  db 20000 dup (?)
        end start
)";

const char* kFarUtil = R"(UCODE   segment para public 'CODE'
        assume cs:UCODE
        public PrintStr
PrintStr proc far
        mov ah, 9
        int 21h
        ret
PrintStr endp
UCODE   ends
        end
)";

const char* kTiny = R"(code    segment
        assume cs:code, ds:code
        org 100h
start:  mov dx, offset msg
        mov ah, 9
        int 21h
        mov ax, 4c00h
        int 21h
msg     db 'Tiny', 13, 10, '$'
tbl     dw 3 dup (1, 2)
code    ends
        end start
)";

// Data before the code: nested DUP blocks, a DUP of offsets (one fixup per
// copy) and an uninitialised block that code follows, so it is stored.
const char* kDupFirst = R"(data    segment para public 'DATA'
pattern db 2 dup (3 dup ('ab'), '-'), 13, 10, '$'
ptrs    dw 3 dup (offset word1)
word1   db 'W$'
buf     db 300 dup (?)
data    ends
code    segment para public 'CODE'
        assume cs:code, ds:data
start:  mov ax, data
        mov ds, ax
        mov dx, offset pattern
        mov ah, 9
        int 21h
        mov si, offset ptrs
        mov cx, 3
next:   mov dx, [si]
        mov ah, 9
        int 21h
        add si, 2
        loop next
        mov ax, 4c00h
        int 21h
code    ends
stk     segment para stack 'STACK'
        db 100h dup (?)
stk     ends
        end start
)";

TEST(OurAssembler, DupBlocksAndDataBeforeCode) {
    fs::path tasm = fs::path(QUILL_BIN_DIR) / "tasm.exe";
    if (!fs::exists(tasm)) GTEST_SKIP() << "tasm.exe is not in the bin folder";
    fs::path dir = freshDir("dup");
    writeText(dir / "dup.asm", kDupFirst);
    runIn(dir, "'" + tasm.string() + "' dup.asm");
    ToolRun ln = runLinker(dir, "dup");
    ASSERT_EQ(ln.exitCode, 0) << ln.output;

    std::vector<uint8_t> file = readBytes(dir / "dup.exe");
    auto h = readMzFields(file);
    ASSERT_TRUE(h);
    // data 0-144h, code at 150h, stack 180h-27Fh.
    EXPECT_EQ(h->cs, 0x15);
    EXPECT_EQ(h->ip, 0);
    EXPECT_EQ(h->ss, 0x18);
    EXPECT_EQ(h->sp, 0x100);
    EXPECT_EQ(h->relocations, 1);
    EXPECT_EQ(h->minAlloc, 0x28 - 0x18); // code ends at 172h; the stack is not stored
    std::string image(file.begin() + h->headerParagraphs * 16, file.end());
    EXPECT_EQ(image.substr(0, 24), std::string("ababab-ababab-\r\n$\x17\0\x17\0\x17\0", 23) + 'W');
    std::vector<uint8_t> mapBytes = readBytes(dir / "dup.map");
    std::string map(mapBytes.begin(), mapBytes.end());
    EXPECT_NE(map.find(" 00150H 00171H 00022H CODE               CODE"), std::string::npos) << map;
    EXPECT_NE(map.find("entry point at 0015:0000"), std::string::npos) << map;

    if (!haveDosbox()) GTEST_SKIP() << "dosbox is not installed";
    EXPECT_EQ(runInDosbox(dir, {"DUP.EXE"})[0], "ababab-ababab-\r\nWWW");
}

TEST(OurAssembler, ModulesLinkWithFarCallsAUninitialisedTailAndAsCom) {
    fs::path tasm = fs::path(QUILL_BIN_DIR) / "tasm.exe";
    if (!fs::exists(tasm)) GTEST_SKIP() << "tasm.exe is not in the bin folder";
    fs::path dir = freshDir("ours");
    writeText(dir / "main.asm", kSmallMain);
    writeText(dir / "util.asm", kFarUtil);
    writeText(dir / "tiny.asm", kTiny);
    for (const char* name : {"main", "util", "tiny"})
        runIn(dir, "'" + tasm.string() + "' " + name + ".asm");
    ToolRun exe = runLinker(dir, "/x main util");
    ASSERT_EQ(exe.exitCode, 0) << exe.output;
    ToolRun com = runLinker(dir, "/t /x tiny");
    ASSERT_EQ(com.exitCode, 0) << com.output;

    std::vector<uint8_t> file = readBytes(dir / "main.exe");
    auto header = readMzFields(file);
    ASSERT_TRUE(header);
    EXPECT_LT(file.size(), 2000u);
    EXPECT_GE(header->minAlloc * 16, 20000);
    // SS is DGROUP and the 200h-byte stack follows the 20000 bytes of data in it
    EXPECT_GE(header->sp, 20000 + 0x200);
    EXPECT_EQ(header->sp % 16, 0);
    EXPECT_EQ(readBytes(dir / "tiny.com")[0], 0xBA); // mov dx, first byte at 100h

    if (!haveDosbox()) GTEST_SKIP() << "dosbox is not installed";
    std::vector<std::string> out = runInDosbox(dir, {"MAIN.EXE", "TINY.COM"});
    EXPECT_EQ(out[0], "From main\r\nTail\r\n");
    EXPECT_EQ(out[1], "Tiny\r\n");
}

} // namespace
