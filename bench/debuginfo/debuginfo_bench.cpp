// How long a debugger waits for the debug-info file of a large program: a table of
// 10,000 source lines and 2,000 symbols is written to a file, then loaded several
// times; prints the median load time and the time of 10,000 address look-ups.
//
// usage: debuginfo_bench [--lines N] [--runs K]

#include "debug_info.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    int lineCount = 10000, runs = 9;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--lines") lineCount = std::max(1, std::atoi(argv[i + 1]));
        if (opt == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    quill::DebugInfo built;
    built.setProgram("BIG.EXE");
    for (int f = 1; f <= 20; ++f) built.addFile("module" + std::to_string(f) + ".asm");
    uint32_t offset = 0;
    uint16_t segment = 0;
    for (int i = 0; i < lineCount; ++i) {
        if (offset > 0xFFF0) {
            built.addSegment({"CODE" + std::to_string(segment), segment, 0, offset});
            segment = uint16_t(segment + 0x1000);
            offset = 0;
        }
        built.addLine({1 + i % 20, 1 + i / 20 * 3, segment, offset});
        offset += 3;
    }
    built.addSegment({"CODE" + std::to_string(segment), segment, 0, offset});
    for (int i = 0; i < lineCount / 5; ++i)
        built.addSymbol({"label_" + std::to_string(i), 0, uint32_t(i * 15), "near", 0, 1, ""});
    built.finish();
    std::string text = built.toText();

    fs::path dir = fs::temp_directory_path() / ("debuginfo_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "big.dbg").string();
    std::ofstream(path, std::ios::binary) << text;

    std::vector<double> loads, lookups;
    for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        std::string error;
        std::optional<quill::DebugInfo> info = quill::DebugInfo::load(path, error);
        loads.push_back(since(start));
        if (!info || info->lines().size() != size_t(lineCount)) {
            std::fprintf(stderr, "load failed: %s\n", error.c_str());
            fs::remove_all(dir);
            return 1;
        }
        start = std::chrono::steady_clock::now();
        size_t found = 0;
        for (int i = 0; i < 10000; ++i)
            found += info->lineAt(0, uint32_t(i * 7 % 0xFFF0)) != nullptr;
        lookups.push_back(since(start));
        if (found == 0) std::fprintf(stderr, "no line found\n");
    }
    fs::remove_all(dir);
    std::printf("debug-info file: %d lines, %d symbols, %zu bytes\n", lineCount, lineCount / 5,
                text.size());
    std::printf("load (median of %d): %.2f ms (target under 50 ms)\n", runs, median(loads));
    std::printf("10,000 address look-ups: %.2f ms\n", median(lookups));
    return 0;
}
