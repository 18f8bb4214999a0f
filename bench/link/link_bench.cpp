// Generates 200 object modules, each with 10 publics (2,000 in all) and 10
// references to other modules' publics, then links them: in memory (read and
// link) and with the real program on files. Prints median times.
#include "linker.h"
#include "omf_builder.h"
#include "omf_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quill::link;
using quill::link::test::OmfBuilder;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds a ring of small object modules in memory, each calling into the ten that follow it, and
// times linking them in two ways. generateModule writes the bytes of one module, and main keeps
// all of them so that both measurements link the same input. The first loop parses and links
// inside this process; the second runs the linker program through a shell on the same bytes saved
// as files. Generating the modules and writing the files stay outside the timed spans.
constexpr int kModules = 200;
constexpr int kPublicsPerModule = 10;
constexpr int kRuns = 21;

std::string publicName(int module, int k) {
    return "proc_" + std::to_string(module) + "_" + std::to_string(k);
}

// The order of the calls fixes the indexes used later, which count from 1: name 3 is _TEXT,
// segment 1 is _TEXT, segment 2 is _DATA. Adding a name or segment in the middle shifts them all.
Bytes generateModule(int m) {
    OmfBuilder b;
    b.theadr("m" + std::to_string(m) + ".asm");
    b.lnames({"", "CODE", "_TEXT", "DATA", "_DATA", "DGROUP", "STACK", "STK"});
    b.segdef(0x28, 0x100, 3, 2);             // _TEXT: byte, public
    b.segdef(0x48, 0x40, 5, 4);              // _DATA: word, public
    if (m == 0) b.segdef(0x74, 0x400, 8, 7); // stack
    b.grpdef(6, {2});
    std::vector<std::string> externs;
    // Module m takes public k of module m+k+1, wrapping at the end: module 199 refers to proc_0_0,
    // proc_1_1 and so on. No module refers to itself, and each public is referred to exactly once.
    for (int k = 0; k < kPublicsPerModule; ++k)
        externs.push_back(publicName((m + k + 1) % kModules, k));
    b.extdef(externs);
    std::vector<std::pair<std::string, uint16_t>> publics;
    for (int k = 0; k < kPublicsPerModule; ++k)
        publics.emplace_back(publicName(m, k), uint16_t(k * 16));
    b.pubdef(0, 1, publics);
    // Each public's code: a near call (self-relative), a far pointer and a
    // DGROUP-relative word, all fixed up.
    Bytes code(0x100, 0x90);
    b.ledata(1, 0, code);
    Bytes fix;
    // Each public owns 16 bytes, and its three fixups must not overlap: for k = 9 they start at
    // 145, 148 and 153, inside the 0x100 bytes of code. External indexes follow the order of
    // externs, from 1.
    for (int k = 0; k < kPublicsPerModule; ++k) {
        uint16_t at = uint16_t(k * 16 + 1);
        uint8_t ext = uint8_t(k + 1);
        fix.insert(fix.end(), {uint8_t(0x84 | (at >> 8)), uint8_t(at), 0x56, ext});
        at = uint16_t(k * 16 + 4);
        fix.insert(fix.end(), {uint8_t(0xCC | (at >> 8)), uint8_t(at), 0x56, ext});
        at = uint16_t(k * 16 + 9);
        fix.insert(fix.end(), {uint8_t(0xC4 | (at >> 8)), uint8_t(at), 0x14, 0x01, 0x02});
    }
    // Fixup offsets count from the data record before them, so this must come after the code and
    // before the _DATA bytes.
    b.fixupp(fix);
    b.ledata(2, 0, Bytes(0x40, 0x11));
    // Only module 0 has a start address, as only it has a stack, so the program gets one of each.
    return m == 0 ? b.modendStart(1, 0).bytes() : b.modend().bytes();
}

// Sorts its own copy and takes the upper middle value, index 10 of 21. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    std::vector<Bytes> objects;
    for (int m = 0; m < kModules; ++m) objects.push_back(generateModule(m));

    std::vector<double> inMemory;
    size_t programSize = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        // Parsed anew in every run, since linkModules is given the modules by move; the parsing is
        // therefore part of the time.
        std::vector<ObjectModule> modules;
        for (int m = 0; m < kModules; ++m)
            modules.push_back(readObjectModule(objects[size_t(m)], "m.obj"));
        std::ostringstream out;
        Messages messages(out);
        LinkOptions options;
        options.wantMap = options.publicsInMap = true;
        LinkOutput output;
        if (!linkModules(std::move(modules), {}, options, messages, output)) {
            std::fprintf(stderr, "link failed:\n%s", out.str().c_str());
            return 1;
        }
        programSize = output.program.size();
        inMemory.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }

    namespace fs = std::filesystem;
    // The process id keeps two benchmarks running at once out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("quill-link-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string args;
    for (int m = 0; m < kModules; ++m) {
        std::string name = "m" + std::to_string(m) + ".obj";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the linker reads it.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(objects[size_t(m)].data()),
                   std::streamsize(objects[size_t(m)].size()));
        args += " " + name;
    }
    // Changing to the folder first lets the arguments be bare file names. A failed cd also makes
    // the command fail.
    std::string command =
        "cd '" + dir.string() + "' && '" QUILL_BIN_DIR "/tlink.exe' /m" + args + " >/dev/null";
    std::vector<double> program;
    for (int run = 0; run < 11; ++run) {
        // This time includes starting the shell and the process, which the in-memory figure does
        // not.
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "tlink.exe failed\n");
            return 1;
        }
        program.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    fs::remove_all(dir);

    std::printf("link of %d modules, %d publics, %zu-byte program\n", kModules,
                kModules * kPublicsPerModule, programSize);
    std::printf("  read + link in memory: median %.2f ms (%d runs)\n", median(inMemory), kRuns);
    std::printf("  tlink.exe on files, with map: median %.2f ms (11 runs)\n", median(program));
    return 0;
}
