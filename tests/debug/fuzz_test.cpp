// The debugger's command stream in every build: each seed line, and mutations of them,
// run to their end in a session (an abort or a hang fails the test program).
#include "fuzz_check.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using quill::debug::test::commandSeeds;
using quill::debug::test::runCommands;

TEST(DebugFuzz, EveryCommandFormRunsToItsEnd) {
    const auto folder = quill::test::freshDir("debug_fuzz_seeds");
    for (const std::string& seed : commandSeeds()) EXPECT_TRUE(runCommands(seed, folder)) << seed;
}

// Lines broken where they break worst: cut short, operands dropped, bytes changed.
TEST(DebugFuzz, MutatedCommandLinesNeverAbort) {
    const auto folder = quill::test::freshDir("debug_fuzz_mutations");
    std::mt19937 rng(2027);
    const std::string alphabet = "0123456789abcdefABCDEF :=,'\"lL+-\n\t\x01\xff";
    for (int round = 0; round < 400; ++round) {
        std::string s = commandSeeds()[rng() % commandSeeds().size()];
        for (int edits = 1 + int(rng() % 4); edits > 0 && !s.empty(); --edits) {
            const size_t at = rng() % s.size();
            switch (rng() % 3) {
            case 0:
                s.erase(at, 1 + rng() % 6);
                break;
            case 1:
                s.insert(at, 1, alphabet[rng() % alphabet.size()]);
                break;
            default:
                s[at] = alphabet[rng() % alphabet.size()];
            }
        }
        ASSERT_TRUE(runCommands(s, folder)) << s;
    }
}

} // namespace
