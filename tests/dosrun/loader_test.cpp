// Loading .com and MZ programs: the PSP, registers, relocations and the files that
// cannot be loaded.

#include "dos/loader.h"
#include "process.h"

#include <gtest/gtest.h>

namespace {

using namespace quill::dosrun;

// Builds an MZ file with a 64-byte header and an image of NOPs. relocCount is only what the header
// claims, while relocs holds the words really written, offset then segment for each entry, so a
// test can make the two disagree. At most 18 words fit between offset 28 and the image.
std::vector<uint8_t> mzFile(uint16_t relocCount, const std::vector<uint16_t>& relocs,
                            size_t imageSize, uint16_t minAlloc = 0) {
    const size_t header = 64;
    size_t total = header + imageSize;
    std::vector<uint8_t> f(total, 0x90);
    auto put = [&f](size_t at, uint16_t v) {
        f[at] = uint8_t(v);
        f[at + 1] = uint8_t(v >> 8);
    };
    f[0] = 'M', f[1] = 'Z';
    // Bytes used in the last 512-byte page, then the page count rounded up: a 128-byte file gives
    // 128 and 1. An exact multiple of 512 gives 0, which the format reads as a full last page.
    put(2, uint16_t(total % 512));
    put(4, uint16_t((total + 511) / 512));
    put(6, relocCount);
    put(8, header / 16);
    put(10, minAlloc);
    put(12, 0xFFFF);
    // SS and CS count paragraphs from the start of the loaded image, not from the PSP.
    put(14, 0x0010); // SS
    put(16, 0x0200); // SP
    put(20, 0x0004); // IP
    put(22, 0x0001); // CS
    put(24, 28);
    for (size_t i = 0; i < relocs.size(); ++i) put(28 + i * 2, relocs[i]);
    return f;
}

// The environment and PSP segments are fixed, so tests can state absolute addresses; they lie 80h
// paragraphs, or 2 KB, apart.
LoadRequest request(std::vector<uint8_t> file, bool exe) {
    LoadRequest rq;
    rq.file = std::move(file);
    rq.isExe = exe;
    rq.dosPath = "C:\\PROG.EXE";
    rq.commandTail = " a b";
    rq.environment = 0x0100;
    rq.psp = 0x0180;
    return rq;
}

// The zero word lets a plain RET jump to PSP:0000, where the INT 20h ends the program.
TEST(Loader, ComProgramSitsAt100hWithAZeroWordOnItsStack) {
    Memory mem;
    LoadedProgram p;
    std::string error;
    ASSERT_TRUE(loadProgram(mem, request({0xB4, 0x4C, 0xCD, 0x21}, false), p, error)) << error;
    EXPECT_EQ(p.cs, 0x0180);
    EXPECT_EQ(p.ss, 0x0180);
    EXPECT_EQ(p.ip, 0x0100);
    EXPECT_EQ(p.sp, 0xFFFE);
    EXPECT_EQ(mem.read16At(0x0180, 0xFFFE), 0);
    EXPECT_EQ(mem.readAt(0x0180, 0x100), 0xB4);
    // PSP: INT 20h at 0, the environment segment, the command tail ended by CR.
    EXPECT_EQ(mem.read16At(0x0180, 0), 0x20CD);
    // The tail " a b" has 4 characters: its length is at 80h, its text at 81h to 84h and the CR at
    // 85h.
    EXPECT_EQ(mem.read16At(0x0180, 0x2C), 0x0100);
    EXPECT_EQ(mem.readAt(0x0180, 0x80), 4);
    EXPECT_EQ(mem.readAt(0x0180, 0x81), ' ');
    EXPECT_EQ(mem.readAt(0x0180, 0x84), 'b');
    EXPECT_EQ(mem.readAt(0x0180, 0x85), 0x0D);
    // The environment ends with the program's own name.
    std::string env;
    for (uint16_t i = 0; i < 200; ++i) env += char(mem.readAt(0x0100, i));
    // The explicit length keeps the embedded zeros; without it the string would be empty and find
    // would always succeed. The pattern is two zero bytes closing the variables, the word 1 low
    // byte first, then the path.
    EXPECT_NE(env.find(std::string("\0\0\x01\0C:\\PROG.EXE\0", 17)), std::string::npos);
}

TEST(Loader, ThePspHoldsTheCpmEntryAndTheSavedVectors) {
    Memory mem;
    // The terminate, Ctrl+C and critical error vectors as a BIOS left them.
    for (uint16_t v = 0x22; v <= 0x24; ++v) {
        mem.write16(uint32_t(v) * 4, uint16_t(0x1000 + v));
        mem.write16(uint32_t(v) * 4 + 2, 0xF000);
    }
    LoadedProgram p;
    std::string error;
    ASSERT_TRUE(loadProgram(mem, request({0xC3}, false), p, error)) << error;
    // CALL F01D:FEF0 at 05h.
    EXPECT_EQ(mem.readAt(0x0180, 0x05), 0x9A);
    EXPECT_EQ(mem.read16At(0x0180, 0x06), 0xFEF0);
    EXPECT_EQ(mem.read16At(0x0180, 0x08), 0xF01D);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mem.read16At(0x0180, uint16_t(0x0A + 4 * i)), 0x1022 + i);
        EXPECT_EQ(mem.read16At(0x0180, uint16_t(0x0C + 4 * i)), 0xF000);
    }
}

TEST(Loader, ExeProgramIsRelocatedAndGetsItsRegisters) {
    Memory mem;
    LoadedProgram p;
    std::string error;
    // One relocation at image offset 0012h, which holds 0005h.
    std::vector<uint8_t> f = mzFile(1, {0x0012, 0x0000}, 0x40);
    // The image begins at file offset 64, so this sets the word that the relocation names.
    f[64 + 0x12] = 0x05, f[64 + 0x13] = 0x00;
    ASSERT_TRUE(loadProgram(mem, request(f, true), p, error)) << error;
    // The image follows the 256-byte PSP, 10h paragraphs on, at segment 0190h. CS becomes 0191h,
    // SS 01A0h and the relocated word 0005h + 0190h = 0195h.
    const uint16_t start = 0x0180 + 0x10;
    EXPECT_EQ(p.cs, start + 1);
    EXPECT_EQ(p.ip, 4);
    EXPECT_EQ(p.ss, start + 0x10);
    EXPECT_EQ(p.sp, 0x200);
    EXPECT_EQ(mem.read16At(start, 0x12), 0x0005 + start);
    // The byte just after the relocated word must still be filler.
    EXPECT_EQ(mem.readAt(start, 0x13 + 1), 0x90);
}

TEST(Loader, RejectsFilesItCannotLoad) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool exe;
        const char* errorPart;
    };
    std::vector<uint8_t> truncated = {'M', 'Z', 0x10, 0, 1, 0};
    std::vector<uint8_t> relocOutside = mzFile(1, {0x0100, 0x0000}, 0x40);
    std::vector<uint8_t> relocTableOutside = mzFile(200, {}, 0x40);
    std::vector<uint8_t> tooBig = mzFile(0, {}, 0x40, 0xFFFF);
    std::vector<uint8_t> bigCom(0xFF00, 0x90);
    std::vector<uint8_t> justOverCom(65536 - 256 - 2 + 1, 0x90);
    std::vector<uint8_t> headerPastEnd = mzFile(0, {}, 0x10);
    headerPastEnd[8] = 0x40; // 1 KB header in an 80-byte file
    const Case cases[] = {
        {"truncated header", truncated, true, "truncated"},
        {"relocation outside the image", relocOutside, true, "outside the program image"},
        {"relocation table outside the file", relocTableOutside, true, "outside the file"},
        {"larger than memory", tooBig, true, "of memory"},
        {"header longer than the file", headerPastEnd, true, "truncated"},
        {".com over 64K", bigCom, false, "more than the 65278 that fit"},
        {".com one byte over", justOverCom, false, "65279 bytes, more than the 65278"},
        {"empty .com", {}, false, "empty"},
    };
    for (const Case& c : cases) {
        Memory mem;
        LoadedProgram p;
        std::string error;
        EXPECT_FALSE(loadProgram(mem, request(c.file, c.exe), p, error)) << c.what;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Loader, TheLargestComFitsWithItsStackWord) {
    Memory mem;
    LoadedProgram p;
    std::string error;
    EXPECT_TRUE(
        loadProgram(mem, request(std::vector<uint8_t>(65536 - 256 - 2, 0x90), false), p, error))
        << error;
    EXPECT_EQ(p.sp, 0xFFFE);
}

// Checks the same kind of refusal from outside, through the dosrun program's exit code and
// streams.
TEST(Loader, TheProgramReportsBadFilesAndEndsWith255) {
    namespace fs = std::filesystem;
    fs::path dir = dosrun_test::scratch() / "bad";
    fs::create_directories(dir);
    std::vector<uint8_t> relocOutside = mzFile(1, {0x0100, 0x0000}, 0x40);
    dosrun_test::writeFile(dir / "RELOC.EXE",
                           std::string(relocOutside.begin(), relocOutside.end()));
    dosrun_test::writeFile(dir / "SHORT.EXE", "MZ\x01");
    dosrun_test::writeFile(dir / "BIG.COM", std::string(70000, '\x90'));
    for (const char* name : {"RELOC.EXE", "SHORT.EXE", "BIG.COM"}) {
        dosrun_test::Result r = dosrun_test::runProgram({dosrun_test::dosrunPath(), name}, "", dir);
        EXPECT_EQ(r.exitCode, 255) << name;
        // rfind from position 0 matches only at the start, so the message must begin with the
        // program and file names.
        EXPECT_EQ(r.err.rfind(std::string("dosrun: ") + name + ": ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
