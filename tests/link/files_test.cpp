// What tlink.exe reads and writes: objects and libraries are regular files of a bounded
// size (nothing waits or grows), outputs replace the old files only when complete, and a
// .com program fits its segment.
#include "link_harness.h"
#include "omf_builder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

using namespace quill::link::test;
namespace fs = std::filesystem;

namespace {

// One code segment of `length` bytes whose first `code` bytes (from 100h when `com`) are
// stored, with its start there.
std::vector<uint8_t> programObject(uint16_t length, const std::vector<uint8_t>& code,
                                   bool com = false) {
    OmfBuilder b;
    b.theadr("p.asm").lnames({"", "CODE", "_TEXT", "STACK"});
    b.segdef(0x68, length, 3, 2);
    const uint16_t at = com ? 0x100 : 0;
    b.ledata(1, at, code);
    if (!com) b.segdef(0x74, 0x100, 4, 4);
    return b.modendStart(1, at).bytes();
}

const std::vector<uint8_t> kExit = {0xB8, 0x00, 0x4C, 0xCD, 0x21}; // mov ax,4C00h / int 21h

struct InputCase {
    const char* name;
    const char* setup; // shell commands run in the folder first
    const char* args;
    const char* message;
};

const InputCase kInputs[] = {
    {"device_through_link", "ln -s /dev/zero z.obj", "/x z.obj",
     "Fatal: Unable to open file 'z.obj' (it is not a regular file)\n"},
    {"fifo", "mkfifo f.obj", "/x f.obj",
     "Fatal: Unable to open file 'f.obj' (it is not a regular file)\n"},
    {"folder", "mkdir d.obj", "/x d.obj", "Fatal: Unable to open file 'd.obj' (it is a folder)\n"},
    {"huge", "truncate -s 17M big.obj", "/x big.obj",
     "Fatal: Unable to open file 'big.obj' (file too large)\n"},
    {"library_device", "ln -s /dev/zero z.lib", "/x p.obj,,,z.lib",
     "Fatal: Unable to open file 'z.lib' (it is not a regular file)\n"},
    {"library_fifo", "mkfifo f.lib", "/x p.obj,,,f.lib",
     "Fatal: Unable to open file 'f.lib' (it is not a regular file)\n"},
};

class LinkInputs : public ::testing::TestWithParam<InputCase> {};

// A FIFO would block for ever and /dev/zero would grow the linker without end: `timeout`
// turns either into a failure (124) instead of a hung test.
TEST_P(LinkInputs, OnlyRegularFilesOfBoundedSizeAreRead) {
    const InputCase& c = GetParam();
    const fs::path dir = freshDir(std::string("link_input_") + c.name);
    writeBytes(dir / "p.obj", programObject(16, kExit));
    ASSERT_EQ(runIn(dir, c.setup).exitCode, 0);
    // A memory bound as well, where the sanitizers' own reserved memory allows one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string bound;
#else
    const std::string bound = "ulimit -v 1000000; ";
#endif
    ToolRun r =
        runIn(dir, bound + "timeout 20 '" QUILL_BIN_DIR "/tlink.exe' " + std::string(c.args));
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Files, LinkInputs, ::testing::ValuesIn(kInputs),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LinkOutputs, ReplaceTheOldFilesAndKeepLinksAndModes) {
    const fs::path dir = freshDir("link_outputs");
    writeBytes(dir / "p.obj", programObject(16, kExit));
    writeFile(dir / "real.exe", "old");
    fs::permissions(dir / "real.exe", fs::perms(0750));
    fs::create_symlink("real.exe", dir / "p.exe");
    ToolRun r = runLinker(dir, "p.obj");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_symlink(dir / "p.exe"));
    EXPECT_EQ(quill::test::readFile(dir / "real.exe").substr(0, 2), "MZ");
    EXPECT_EQ(fs::status(dir / "real.exe").permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_TRUE(fs::is_regular_file(dir / "p.map"));
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) entries += e.path().empty() ? 0 : 1;
    EXPECT_EQ(entries, 4u); // p.obj, real.exe, p.exe, p.map: no temporary file is left
}

// A file system with no room for the new program: the old program, map and debug file
// stay whole and no partial file is left.
TEST(LinkOutputs, AFullDiskLeavesTheOldFilesWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const fs::path dir = freshDir("link_full_disk");
    const fs::path tiny = dir / "tiny";
    fs::create_directory(tiny);
    if (::mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{tiny};
    // 40 KB of code: more than the file system holds
    std::vector<uint8_t> code(40000, 0x90);
    code.insert(code.end(), kExit.begin(), kExit.end());
    OmfBuilder b;
    b.theadr("p.asm").lnames({"", "CODE", "_TEXT", "STACK"});
    b.segdef(0x68, uint16_t(code.size()), 3, 2);
    for (size_t at = 0; at < code.size(); at += 1000)
        b.ledata(1, uint16_t(at),
                 std::vector<uint8_t>(code.begin() + long(at),
                                      code.begin() + long(std::min(code.size(), at + 1000))));
    b.segdef(0x74, 0x100, 4, 4);
    writeBytes(dir / "p.obj", b.modendStart(1, 0).bytes());
    const std::string old(4000, 'o');
    for (const char* name : {"p.exe", "p.map"}) writeFile(tiny / name, old);
    ToolRun r = runLinker(dir, "p.obj, tiny/p.exe, tiny/p.map");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("Fatal: Unable to create file 'tiny/p.exe' (No space left on device)"),
              std::string::npos)
        << r.output;
    for (const char* name : {"p.exe", "p.map"})
        EXPECT_EQ(quill::test::readFile(tiny / name), old) << name;
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(tiny)) entries += e.path().empty() ? 0 : 1;
    EXPECT_EQ(entries, 2u);
}

// DOS loads a .com at 100h of one 64K segment and puts a zero word at FFFEh: 65278 bytes
// fit, one more does not.
TEST(LinkCom, TheLimitIsTheSegmentLessThePspAndAStackWord) {
    const fs::path dir = freshDir("link_com_size");
    writeBytes(dir / "fits.obj", programObject(65534, kExit, true));
    ToolRun fits = runLinker(dir, "/t /x fits.obj");
    EXPECT_EQ(fits.exitCode, 0) << fits.output;
    EXPECT_EQ(fs::file_size(dir / "fits.com"), 5u);
    writeBytes(dir / "over.obj", programObject(65535, kExit, true));
    ToolRun over = runLinker(dir, "/t /x over.obj");
    EXPECT_EQ(over.exitCode, 1) << over.output;
    EXPECT_NE(over.output.find("Error: Cannot make a .com program: it takes 65279 bytes, more "
                               "than 65278 (64K less the PSP and a stack word)"),
              std::string::npos)
        << over.output;
    EXPECT_FALSE(fs::exists(dir / "over.com"));
}

} // namespace
