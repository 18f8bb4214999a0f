// The real tlink.exe on objects made by nasm, an independent producer: the
// programs it writes run in DOSBox with the expected output, and the command
// contract (file names, messages, exit codes) holds.
#include "link_harness.h"
#include "omf_builder.h"

#include <gtest/gtest.h>

using namespace quill::link::test;
using quill::link::test::OmfBuilder;
namespace fs = std::filesystem;

namespace {

const char* kHello = R"(segment code
..start:
    mov ax, data
    mov ds, ax
    mov dx, msg
    mov ah, 9
    int 21h
    mov ax, 4c00h
    int 21h
segment data
msg db 'Hello, world!', 13, 10, '$'
segment stack stack
    resb 256
)";

// Small model: DGROUP data, far calls into a second module, and a large
// uninitialised buffer at the end that must not be stored in the file.
const char* kMain = R"(extern printmsg, counter
group dgroup _data _bss stk
segment _text class=CODE public
..start:
    mov ax, dgroup
    mov ds, ax
    mov dx, msg1
    call far printmsg
    mov ax, seg counter
    mov es, ax
    mov al, [es:counter]
    add al, '0'
    mov [buf + 29999], al
    mov bl, [buf + 29999]
    mov [digit], bl
    mov dx, digit
    call far printmsg
    mov ax, 4c00h
    int 21h
segment _data class=DATA public
msg1 db 'Main here', 13, 10, '$'
digit db '?', 13, 10, '$'
segment libdata class=FAR_DATA public
segment stk class=STACK stack
    resb 512
segment _bss class=BSS public
buf resb 30000
)";

const char* kLib = R"(global printmsg, counter
segment libcode class=CODE public
printmsg:
    push ax
    mov ah, 9
    int 21h
    pop ax
    retf
segment libdata class=FAR_DATA public
counter db 7
)";

const char* kCom = R"(segment code
    resb 100h
..start:
    mov dx, msg
    mov ah, 9
    int 21h
    ret
msg db 'COM ok', 13, 10, '$'
)";

// A near call and a data word that hold addresses in the other module.
const char* kNearMain = R"(extern nearproc, value
segment code public class=CODE
..start:
    mov ax, seg value
    mov ds, ax
    call nearproc
    mov dx, [value]
    mov ah, 9
    int 21h
    mov ax, 4c00h
    int 21h
segment stack stack class=STACK
    resb 128
)";

const char* kNearLib = R"(global nearproc, value
segment code public class=CODE
nearproc:
    mov dl, 'N'
    mov ah, 2
    int 21h
    ret
segment data public class=DATA
value dw text
text db '-ok', 13, 10, '$'
)";

const char* kNoStack = R"(segment code
..start:
    mov ax, 4c00h
    int 21h
)";

const char* kDup = R"(global shared
segment code
shared: ret
)";

// Data before and after the code, all segments byte-aligned (nasm's
// default): the entry point lies inside a paragraph, repeated data comes
// from times, and a far procedure loads the segment of the last data.
const char* kDataFirst = R"(segment data
msg db 'Data first', 13, 10, '$'
tbl times 3 db 'xy'
    db 13, 10, '$'
segment code
..start:
    mov ax, data
    mov ds, ax
    mov dx, msg
    mov ah, 9
    int 21h
    mov dx, tbl
    int 21h
    call far farproc
    mov ax, 4c00h
    int 21h
segment farcode
farproc:
    push ds
    mov ax, after
    mov ds, ax
    mov dx, text
    mov ah, 9
    int 21h
    pop ds
    retf
segment after
text db 'after', 13, 10, '$'
segment stack stack
    resb 64
)";

// Two modules that each define a common, a private and a stack segment of
// the same names: the common bytes overlay (the second module's shorter
// "AB" over "A-"), each private segment keeps its own text at offset 0, and
// the stacks add up.
const char* kCombineA = R"(extern printb
segment code public class=CODE
..start:
    mov ax, shared
    mov ds, ax
    mov dx, both
    mov ah, 9
    int 21h
    mov ax, own
    mov ds, ax
    mov dx, mine
    mov ah, 9
    int 21h
    call far printb
    mov ax, 4c00h
    int 21h
segment shared common class=DATA
both db 'A-', 13, 10, '$'
segment own private class=DATA
mine db 'own A', 13, 10, '$'
segment stack stack class=STACK
    resb 128
)";

const char* kCombineB = R"(global printb
segment codeb public class=CODE
printb:
    mov ax, own
    mov ds, ax
    mov dx, mine
    mov ah, 9
    int 21h
    retf
segment shared common class=DATA
    db 'AB'
segment own private class=DATA
mine db 'own B', 13, 10, '$'
segment stack stack class=STACK
    resb 64
)";

// The programs the tests below run in DOSBox, made when the first of them starts and run
// in one DOSBox session, as its start-up costs more than all the runs together. Each test
// checks how its own programs were made and what they printed.
struct Programs {
    DosboxSession session{freshDir("programs"), kDosboxSeconds};
    SessionFolder run{session, "run"}, first{session, "first"}, combine{session, "combine"},
        lidata{session, "lidata"};

    static Programs& get() {
        static Programs programs;
        return programs;
    }

private:
    Programs() {
        if (haveNasm()) {
            run.nasm("hello", kHello);
            run.nasm("main", kMain);
            run.nasm("lib", kLib);
            run.nasm("com", kCom);
            run.nasm("near", kNearMain);
            run.nasm("nearlib", kNearLib);
            for (const char* args :
                 {"/x near nearlib", "/x hello.obj", "/x main.obj+lib.obj", "/t /x com.obj"})
                run.link(args);
            for (const char* program : {"HELLO.EXE", "MAIN.EXE", "COM.COM", "NEAR.EXE"})
                run.run(program);

            first.nasm("first", kDataFirst);
            first.link("/x first");
            first.run("FIRST.EXE");

            combine.nasm("cma", kCombineA);
            combine.nasm("cmb", kCombineB);
            combine.link("cma cmb");
            combine.run("CMA.EXE");
        }
        // A hand-made object: its string comes from repeat blocks, and the segment of its
        // data from a fixup whose target is given by a thread.
        OmfBuilder b;
        b.theadr("lid.asm").lnames({"", "CODE", "_TEXT", "DATA", "_DATA", "STACK"});
        b.segdef(0x68, 17, 3, 2).segdef(0x68, 9, 5, 4).segdef(0x74, 0x100, 6, 6);
        b.ledata(1, 0,
                 {0xB8, 0x00, 0x00, 0x8E, 0xD8, 0xBA, 0x00, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8,
                  0x00, 0x4C, 0xCD, 0x21});
        b.fixupp({0x00, 0x02, 0xC8, 0x01, 0x5C}); // target thread 0 = _DATA; its segment at 1
        b.lidata(2, 0,
                 OmfBuilder::cat({OmfBuilder::word(3),
                                  OmfBuilder::word(0),
                                  {2, 'a', 'b'},
                                  OmfBuilder::word(1),
                                  OmfBuilder::word(0),
                                  {3, '\r', '\n', '$'}}));
        writeBytes(lidata.dir / "lid.obj", b.modendStart(1, 0).bytes());
        lidata.link("/x lid.obj");
        lidata.run("LID.EXE");
    }
};

class LinkProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveNasm()) GTEST_SKIP() << "nasm is not installed";
    }
};

TEST_F(LinkProgramTest, ProgramsRunInDosWithTheExpectedOutput) {
    const SessionFolder& made = Programs::get().run;
    const fs::path& dir = made.dir;
    ASSERT_EQ(made.assemblyErrors, "");
    const ToolRun& near = made.linked("/x near nearlib");
    EXPECT_EQ(near.exitCode, 0) << near.output;
    const ToolRun& hello = made.linked("/x hello.obj");
    EXPECT_EQ(hello.exitCode, 0) << hello.output;
    EXPECT_EQ(hello.output.find("Warning"), std::string::npos) << hello.output;
    EXPECT_FALSE(fs::exists(dir / "hello.map"));
    const ToolRun& main = made.linked("/x main.obj+lib.obj");
    EXPECT_EQ(main.exitCode, 0) << main.output;
    const ToolRun& com = made.linked("/t /x com.obj");
    EXPECT_EQ(com.exitCode, 0) << com.output;

    auto helloExe = readMzFields(readBytes(dir / "hello.exe"));
    ASSERT_TRUE(helloExe);
    EXPECT_EQ(helloExe->relocations, 1);
    EXPECT_EQ(helloExe->maxAlloc, 0xFFFF);
    EXPECT_EQ(helloExe->cs, 0);
    EXPECT_EQ(helloExe->ip, 0);

    std::vector<uint8_t> mainFile = readBytes(dir / "main.exe");
    auto mainExe = readMzFields(mainFile);
    ASSERT_TRUE(mainExe);
    EXPECT_LT(mainFile.size(), 2000u); // the 30000-byte buffer is not in the file
    EXPECT_GE(mainExe->minAlloc * 16, 30000);
    EXPECT_EQ(mainExe->relocations, 4); // dgroup, seg counter, two far calls
    EXPECT_EQ(size_t(mainExe->pages - 1) * 512 + mainExe->lastPageBytes, mainFile.size());
    EXPECT_EQ(readBytes(dir / "com.com").size(), 17u); // code from 100h on, nothing before

    if (!haveDosbox()) GTEST_SKIP() << "dosbox is not installed";
    EXPECT_EQ(made.output("HELLO.EXE"), "Hello, world!\r\n") << "HELLO.EXE in DOSBox";
    EXPECT_EQ(made.output("MAIN.EXE"), "Main here\r\n7\r\n") << "MAIN.EXE in DOSBox";
    EXPECT_EQ(made.output("COM.COM"), "COM ok\r\n") << "COM.COM in DOSBox";
    EXPECT_EQ(made.output("NEAR.EXE"), "N-ok\r\n") << "NEAR.EXE in DOSBox";
}

TEST_F(LinkProgramTest, HeaderFramesEntryAndStackAndItsRelocationsNameSegmentWords) {
    const SessionFolder& made = Programs::get().first;
    ASSERT_EQ(made.assemblyErrors, "");
    const ToolRun& run = made.linked("/x first");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<uint8_t> file = readBytes(made.dir / "first.exe");
    auto h = readMzFields(file);
    ASSERT_TRUE(h);
    // data 0-15h, code 16h-30h, farcode 31h, after 40h, stack 48h-87h.
    EXPECT_EQ(h->cs, 1);
    EXPECT_EQ(h->ip, 6);
    EXPECT_EQ(h->ss, 4);
    EXPECT_EQ(h->sp, 0x48);
    EXPECT_EQ(h->relocationTable, 0x1C);
    EXPECT_EQ(h->headerParagraphs, 3); // 1Ch bytes and three entries, in paragraphs
    EXPECT_EQ(h->minAlloc, 9 - 5);     // the stack's paragraphs beyond the stored 48h bytes
    EXPECT_EQ(file.size(), 0x30u + 0x48u);
    ASSERT_EQ(h->relocations, 3);
    std::vector<unsigned> paragraphs; // the words the loader adds the load segment to
    for (size_t i = 0; i < 3; ++i) {
        size_t entry = h->relocationTable + 4 * i;
        size_t at = size_t(file[entry + 2] | (file[entry + 3] << 8)) * 16 +
                    size_t(file[entry] | (file[entry + 1] << 8)) + h->headerParagraphs * 16u;
        ASSERT_LT(at + 1, file.size());
        paragraphs.push_back(unsigned(file[at] | (file[at + 1] << 8)));
    }
    EXPECT_EQ(paragraphs, (std::vector<unsigned>{0, 3, 4})); // data, farcode, after

    if (!haveDosbox()) GTEST_SKIP() << "dosbox is not installed";
    EXPECT_EQ(made.output("FIRST.EXE"), "Data first\r\nxyxyxy\r\nafter\r\n")
        << "FIRST.EXE in DOSBox";
}

TEST_F(LinkProgramTest, CommonOverlaysPrivateStaysApartStacksAddUp) {
    const SessionFolder& made = Programs::get().combine;
    ASSERT_EQ(made.assemblyErrors, "");
    const ToolRun& run = made.linked("cma cmb");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<uint8_t> mapBytes = readBytes(made.dir / "cma.map");
    std::string map(mapBytes.begin(), mapBytes.end());
    EXPECT_NE(map.find(" 0002FH 00033H 00005H shared "), std::string::npos) << map;
    EXPECT_NE(map.find(" 00034H 0003BH 00008H own "), std::string::npos) << map;
    EXPECT_NE(map.find(" 0003CH 00043H 00008H own "), std::string::npos) << map;
    EXPECT_NE(map.find(" 00044H 00103H 000C0H stack "), std::string::npos) << map;
    auto h = readMzFields(readBytes(made.dir / "cma.exe"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->ss, 4);
    EXPECT_EQ(h->sp, 0xC4); // 128 + 64 bytes from 44h
    if (!haveDosbox()) GTEST_SKIP() << "dosbox is not installed";
    EXPECT_EQ(made.output("CMA.EXE"), "AB\r\nown A\r\nown B\r\n") << "CMA.EXE in DOSBox";
}

TEST_F(LinkProgramTest, MapFileListsSegmentsAndWithMThePublics) {
    fs::path dir = freshDir("map");
    nasmObject(dir, "main", kMain);
    nasmObject(dir, "lib", kLib);
    ASSERT_EQ(runLinker(dir, "main lib").exitCode, 0);
    std::vector<uint8_t> plain = readBytes(dir / "main.map");
    std::string map(plain.begin(), plain.end());
    EXPECT_NE(map.find("_text              CODE"), std::string::npos) << map;
    EXPECT_NE(map.find("libdata            FAR_DATA"), std::string::npos) << map;
    EXPECT_EQ(map.find("printmsg"), std::string::npos) << map;
    ASSERT_EQ(runLinker(dir, "/m main+lib, prog, listing").exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "prog.exe"));
    std::vector<uint8_t> full = readBytes(dir / "listing.map");
    EXPECT_NE(std::string(full.begin(), full.end()).find("printmsg"), std::string::npos);
}

struct FailureCase {
    const char* args;
    int exitCode;
    const char* message;
    const char* program; // must not exist afterwards
};

// The objects every case links, made once; each case copies them into a folder of its own.
class LinkFailureTest : public LinkProgramTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    static void SetUpTestSuite() {
        if (!haveNasm()) return;
        objects_ = freshDir("fail-objects");
        nasmObject(objects_, "main", kMain);
        nasmObject(objects_, "lib", kLib);
        nasmObject(objects_, "dup1", kDup);
        nasmObject(objects_, "dup2", kDup);
        std::vector<uint8_t> bad = readBytes(objects_ / "dup1.obj");
        bad[5] ^= 0x20; // inside the module header's name
        writeBytes(objects_ / "bad.obj", bad);
        std::vector<uint8_t> truncated = readBytes(objects_ / "dup1.obj");
        truncated.resize(20); // inside the second record
        writeBytes(objects_ / "trunc.obj", truncated);
    }

    static fs::path objects_;
};

fs::path LinkFailureTest::objects_;

TEST_P(LinkFailureTest, ReportsOnStandardOutputAndLeavesNoProgram) {
    const FailureCase& c = GetParam();
    fs::path dir = freshDir("fail");
    for (const char* name : {"main", "lib", "dup1", "dup2", "bad", "trunc"})
        fs::copy_file(objects_ / (std::string(name) + ".obj"), dir / (std::string(name) + ".obj"));
    writeFile(dir / (std::string(c.program)), "stale program from an earlier link");
    ToolRun run = runLinker(dir, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.rfind("Quill Linker", 0), 0u) << run.output;
    EXPECT_FALSE(fs::exists(dir / c.program));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFailureTest,
    ::testing::Values(
        FailureCase{"/x main.obj", 1, "Error: Undefined symbol printmsg in module main.asm\n",
                    "main.exe"},
        FailureCase{"/x dup1 dup2", 1,
                    "Error: shared defined in module dup1.asm is duplicated in module dup2.asm\n",
                    "dup1.exe"},
        FailureCase{"/x nothere.obj", 2, "Fatal: Unable to open file 'nothere.obj'\n",
                    "nothere.exe"},
        FailureCase{"/x bad.obj", 2,
                    "Fatal: Bad object file 'bad.obj' (bad checksum in record 1)\n", "bad.exe"},
        FailureCase{"/t /x main lib", 1,
                    "Error: Cannot make a .com program: it has segment relocations\n", "main.com"},
        FailureCase{"/x trunc.obj", 2,
                    "Fatal: Bad object file 'trunc.obj' (truncated record in record 2)\n",
                    "trunc.exe"}));

TEST_F(LinkProgramTest, WarningsStillGiveAProgram) {
    fs::path dir = freshDir("warn");
    nasmObject(dir, "nostack", kNoStack);
    ToolRun run = runLinker(dir, "/q /x nostack.obj");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Warning: Unknown option /q\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Warning: No stack\n"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(dir / "nostack.exe"));
}

// A hand-made object (made with the programs above): iterated data and a fixup thread.
TEST(LinkHandMadeProgram, IteratedDataAndThreadsRunInDos) {
    const SessionFolder& made = Programs::get().lidata;
    const ToolRun& run = made.linked("/x lid.obj");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto header = readMzFields(readBytes(made.dir / "lid.exe"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->relocations, 1);
    EXPECT_EQ(header->ss, 3); // STACK at 30h, after _TEXT (11h bytes) and _DATA (at 20h)
    EXPECT_EQ(header->sp, 0x100);
    if (!haveDosbox()) GTEST_SKIP() << "dosbox is not installed";
    EXPECT_EQ(made.output("LID.EXE"), "ababab\r\n") << "LID.EXE in DOSBox";
}

TEST_F(LinkProgramTest, ObjectNamesIgnoreCaseAsInDos) {
    fs::path dir = freshDir("case");
    nasmObject(dir, "nostack", kNoStack);
    ToolRun run = runLinker(dir, "/x NOSTACK.OBJ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::exists(dir / "NOSTACK.EXE"));
}

} // namespace
