// The shared student programs: each assembles cleanly with tasm.exe into a sound
// object file; with tlink.exe and DOSBox present, each links and prints exactly
// its expected output.
#include "asm_test_support.h"
#include "omf_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>

using namespace asmtest;

namespace {

// Takes the sample programs through the built command-line tools, from source to printed output.
// programNames lists them and assembleAll builds them in a scratch folder, whose path the tests
// use to find the results. One test parses the objects; another links them and runs them all in a
// single DOSBox session. Both call assembleAll themselves, so neither depends on the other having
// run.
const std::string kPrograms = std::string(QUILL_SOURCE_DIR) + "/tests/programs";
const std::string kTasm = std::string(QUILL_BIN_DIR) + "/tasm.exe";
const std::string kTlink = std::string(QUILL_BIN_DIR) + "/tlink.exe";

// Returns names without their extension, sorted because readdir promises no order. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> programNames() {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(kPrograms.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".asm")
                names.push_back(n.substr(0, n.size() - 4));
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The cast matters: toupper is undefined for negative char values.
std::string upperName(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// DOS programs end lines with CR LF; dropping CR lets the output match expected files that use LF
// alone.
std::string withoutCr(const std::string& s) {
    std::string o;
    for (char c : s)
        if (c != '\r') o += c;
    return o;
}

// Copies every program into a fresh folder under DOS-style upper-case names and
// assembles it there.
std::string assembleAll(const std::vector<std::string>& names) {
    std::string dir = scratch() + "/progs";
    // Starts from an empty folder, so an object left by an earlier run cannot pass for a new one.
    run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    for (const auto& n : names) {
        std::string up = upperName(n);
        writeFile(dir + "/" + up + ".ASM", readFile(kPrograms + "/" + n + ".asm"));
        if (fileExists(kPrograms + "/" + n + ".in"))
            writeFile(dir + "/" + up + ".IN", readFile(kPrograms + "/" + n + ".in"));
        // Starts as a failure, so only a reported status of 0 passes.
        int st = -1;
        std::string out = run("cd '" + dir + "' && '" + kTasm + "' " + up + ".ASM", &st);
        EXPECT_EQ(st, 0) << n << ":\n" << out;
        EXPECT_NE(out.find("Error messages:    None"), std::string::npos) << out;
    }
    return dir;
}

TEST(Programs, EverySourceHasItsExpectedOutput) {
    std::vector<std::string> names = programNames();
    // With no names the loop below would pass without checking anything.
    ASSERT_FALSE(names.empty());
    for (const auto& n : names) {
        // DOS file names allow eight characters before the extension.
        EXPECT_LE(n.size(), 8u) << n;
        EXPECT_TRUE(fileExists(kPrograms + "/" + n + ".out")) << n;
    }
}

TEST(Programs, AssembleIntoSoundObjects) {
    std::vector<std::string> names = programNames();
    std::string dir = assembleAll(names);
    for (const auto& n : names) {
        std::string obj = readFile(dir + "/" + upperName(n) + ".OBJ");
        // readOmf accepts empty input and yields no records, which would make front() and back()
        // undefined.
        ASSERT_FALSE(obj.empty()) << n;
        std::vector<OmfRecord> recs;
        ASSERT_TRUE(readOmf(toBytes(obj), recs)) << n;
        EXPECT_EQ(recs.front().type, 0x80) << n;
        EXPECT_EQ(recs.back().type, 0x8A) << n;
        // C1 has the top two bits set: main module, and start address present.
        EXPECT_EQ(recs.back().body.at(0), 0xC1) << n << ": no start address";
        for (const auto& r : recs) {
            EXPECT_TRUE(r.checksumOk) << n;
            EXPECT_LE(r.totalSize, 1024u) << n;
        }
    }
}

TEST(Programs, RunInDosboxWithTheExpectedOutput) {
    if (!fileExists(kTlink)) GTEST_SKIP() << "tlink.exe is not built in " << QUILL_BIN_DIR;
    if (!haveDosbox()) GTEST_SKIP() << "dosbox is not installed";
    std::vector<std::string> names = programNames();
    std::string dir = assembleAll(names);
    std::string batch;
    for (const auto& n : names) {
        std::string up = upperName(n);
        int st = -1;
        std::string out = run("cd '" + dir + "' && '" + kTlink + "' /x " + up + ".OBJ", &st);
        ASSERT_EQ(st, 0) << n << ":\n" << out;
        // Host file names may be case-sensitive, while the check and the batch line use .EXE.
        if (fileExists(dir + "/" + up + ".exe")) // the linker may keep its own extension case
            run("mv '" + dir + "/" + up + ".exe' '" + dir + "/" + up + ".EXE'");
        ASSERT_TRUE(fileExists(dir + "/" + up + ".EXE")) << n << ":\n" << out;
        // Input is redirected only for programs that came with an .IN file; each program writes
        // its own .TXT.
        batch += up + ".EXE" + (fileExists(dir + "/" + up + ".IN") ? " < " + up + ".IN" : "") +
                 " > " + up + ".TXT\r\n";
    }
    writeFile(dir + "/RUNALL.BAT", batch);
    // The dummy drivers avoid a window and sound, and the timeout ends a program that hangs. The
    // exit status is not read: missing output shows up in the comparison below.
    run("HOME='" + scratch() + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox " +
        "-c 'mount c " + dir + "' -c 'c:' -c 'call RUNALL.BAT' -c 'exit' >/dev/null 2>&1");
    for (const auto& n : names) {
        std::string got = readFile(dir + "/" + upperName(n) + ".TXT");
        EXPECT_EQ(withoutCr(got), readFile(kPrograms + "/" + n + ".out")) << n;
    }
}

} // namespace
