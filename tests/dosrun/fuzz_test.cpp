// A bounded mutation run over small programs: random byte flips, inserted service
// calls and cut images. Every run must end within the instruction limit (waits
// counted), leave nothing outside its folder and give a documented exit code.
#include "fuzz_check.h"
#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

namespace fs = std::filesystem;

// Calls that reach the services a mutant is most likely to misuse.
const std::vector<std::vector<uint8_t>> kPieces = {
    {0xCD, 0x21}, {0xCD, 0x10}, {0xCD, 0x15}, {0xCD, 0x16}, {0xCD, 0x1A}, {0xB4, 0x3C},
    {0xB4, 0x3D}, {0xB4, 0x56}, {0xB4, 0x41}, {0xB4, 0x39}, {0xB4, 0x3B}, {0xB4, 0x86},
    {0xB4, 0x48}, {0xB4, 0x4A}, {0xF3, 0xA4}, {0xF4},       {0xFA},       {0xE4, 0x60},
};

std::vector<uint8_t> mutate(std::vector<uint8_t> p, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t at = p.empty() ? 0 : rng() % (p.size() + 1);
        switch (rng() % 4) {
        case 0:
            if (!p.empty()) p[std::min(at, p.size() - 1)] = uint8_t(rng());
            break;
        case 1: {
            const auto& piece = kPieces[rng() % kPieces.size()];
            p.insert(p.begin() + long(at), piece.begin(), piece.end());
            break;
        }
        case 2:
            if (at < p.size()) p.erase(p.begin() + long(at));
            break;
        default:
            if (p.size() > 2) p.resize(std::max<size_t>(1, at));
            break;
        }
    }
    if (p.empty()) p.push_back(0x90);
    return p;
}

TEST(RunnerFuzz, MutatedProgramsEndAndStayInTheirFolder) {
    const auto seeds = quill::dosrun::test::fuzzSeeds();
    // a longer or different run by hand: DOSRUN_FUZZ_SECONDS=180 DOSRUN_FUZZ_SEED=7
    const char* seconds = std::getenv("DOSRUN_FUZZ_SECONDS");
    const char* seed = std::getenv("DOSRUN_FUZZ_SEED");
    std::mt19937 rng(seed ? unsigned(std::strtoul(seed, nullptr, 10)) : 20261218u);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 6);
    const int maxRuns = seconds ? 1 << 30 : 1000;
    const fs::path base = dosrun_test::scratch() / "runner-fuzz";
    int runs = 0;
    while (std::chrono::steady_clock::now() < until && runs < maxRuns) {
        const auto image = mutate(seeds[size_t(runs) % seeds.size()], rng);
        const std::string problem =
            quill::dosrun::test::runOneProgram(image, base / "drive", base / "outside");
        ASSERT_EQ(problem, "") << "input " << runs;
        ++runs;
    }
    EXPECT_GT(runs, 0);
    std::printf("%d programs\n", runs);
}

TEST(RunnerFuzz, SeedsRunAsWritten) {
    const fs::path base = dosrun_test::scratch() / "runner-seeds";
    for (const auto& seed : quill::dosrun::test::fuzzSeeds())
        EXPECT_EQ(quill::dosrun::test::runOneProgram(seed, base / "drive", base / "outside"), "");
}

} // namespace
