// Mutated object files, for a bounded time: the reader either accepts a file
// or rejects it with a reason and a record number, and whatever it accepts
// links (or fails with error messages) without crashing, into a program the
// loader can take.
#include "fuzz_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

using namespace quill::link;
using namespace quill::link::test;
using Bytes = std::vector<uint8_t>;

namespace {

// The suite's run is a fixed number of mutants, the same ones every time;
// LINK_FUZZ_SECONDS=N runs for N seconds instead.
constexpr int kSuiteMutants = 100000;

Bytes mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    int edits = 1 + int(pick(4));
    for (int i = 0; i < edits && !b.empty(); ++i) {
        switch (pick(5)) {
        case 0:
            b[pick(b.size())] = uint8_t(rng());
            break;
        case 1:
            b[pick(b.size())] ^= uint8_t(1u << pick(8));
            break;
        case 2:
            b.resize(pick(b.size()));
            break;
        case 3:
            b.insert(b.begin() + std::ptrdiff_t(pick(b.size())), uint8_t(rng()));
            break;
        case 4: {
            size_t at = pick(b.size());
            size_t n = std::min(b.size() - at, pick(16) + 1);
            b.insert(b.begin() + std::ptrdiff_t(pick(b.size())), b.begin() + std::ptrdiff_t(at),
                     b.begin() + std::ptrdiff_t(at + n));
            break;
        }
        }
    }
    if (pick(4) != 0) fixChecksums(b); // most mutants get past the checksum to the fields
    return b;
}

TEST(Fuzz, MutatedObjectsAreRejectedCleanlyOrLinked) {
    std::vector<Bytes> pool = fuzzSeeds();
    for (const Bytes& s : pool) ASSERT_EQ(checkOneObject(s, false), "");
    std::mt19937 rng(12345);
    const char* seconds = std::getenv("LINK_FUZZ_SECONDS");
    const int maxRuns = seconds ? 1 << 30 : kSuiteMutants;
    auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 60);
    int rejected = 0, linked = 0;
    while (std::chrono::steady_clock::now() < end && rejected + linked < maxRuns) {
        Bytes mutant = mutate(pool[rng() % pool.size()], rng);
        bool accepted = false;
        std::string problem = checkOneObject(mutant, rng() % 4 == 0, &accepted);
        ASSERT_EQ(problem, "") << "mutant of " << mutant.size() << " bytes";
        ++(accepted ? linked : rejected);
    }
    EXPECT_GT(rejected, 0);
    EXPECT_GT(linked, 0);
}

} // namespace
