// Mutated object files, for a bounded time: the reader either accepts a file
// or rejects it with a reason and a record number, and whatever it accepts
// links (or fails with error messages) without crashing.
#include "linker.h"
#include "omf_builder.h"
#include "omf_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>

using namespace quill::link;
using quill::link::test::OmfBuilder;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr auto kBudget = std::chrono::seconds(5);

std::vector<Bytes> seeds() {
    std::vector<Bytes> list;
    OmfBuilder a;
    a.theadr("a.asm").lnames({"", "CODE", "_TEXT", "DATA", "_DATA", "DGROUP", "STACK"});
    a.dosseg().segdef(0x68, 0x40, 3, 2).segdef(0x48, 0x20, 5, 4).segdef(0x74, 0x100, 7, 7);
    a.grpdef(6, {2, 3}).extdef({"FAR_FN", "NEAR_FN"}).pubdef(1, 2, {{"VAR", 4}});
    a.ledata(1, 0, Bytes(0x20, 0x90));
    a.fixupp({0x01, 0x01, 0x46, 0x01, 0xC4, 0x00, 0x10, 0x01, 0x02, 0x04, 0x00, 0xC8, 0x02, 0x55,
              0x01, 0x84, 0x04, 0x56, 0x02, 0xCC, 0x08, 0x56, 0x01, 0xC4, 0x0C, 0xA9, 0x34, 0x00});
    a.lidata(2, 0,
             OmfBuilder::cat({OmfBuilder::word(2),
                              OmfBuilder::word(2),
                              OmfBuilder::word(3),
                              OmfBuilder::word(0),
                              {2, 0, 0},
                              OmfBuilder::word(1),
                              OmfBuilder::word(0),
                              {1, 'c'}}));
    a.fixupp({0xC4, 0x09, 0x54, 0x01}); // the literal word of the first inner block
    list.push_back(a.modendStart(1, 0).bytes());

    OmfBuilder b;
    b.theadr("b.asm").lnames({"", "CODE", "_TEXT", "FARCODE"});
    b.segdef(0x28, 4, 3, 2).segdef(0x68, 0x10, 4, 2);
    b.pubdef(0, 1, {{"NEAR_FN", 1}}).pubdef(0, 2, {{"FAR_FN", 3}});
    b.record(0xB0, OmfBuilder::cat({OmfBuilder::name("COUNTS"), {0, 0x62, 20}}));
    b.record(0xB0, OmfBuilder::cat({OmfBuilder::name("TABLE"), {0, 0x61, 4, 0x81, 0x00, 0x01}}));
    b.ledata(1, 0, {0x90, 0xC3, 0x90, 0x90}).ledata(2, 0, Bytes(0x10, 0xCB));
    list.push_back(b.modend().bytes());
    return list;
}

void fixChecksums(Bytes& b) {
    size_t pos = 0;
    while (pos + 3 <= b.size()) {
        size_t length = b[pos + 1] | (b[pos + 2] << 8);
        if (length == 0 || pos + 3 + length > b.size()) return;
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < length + 3; ++i) sum = uint8_t(sum + b[pos + i]);
        b[pos + 2 + length] = uint8_t(-sum);
        pos += 3 + length;
    }
}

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
    std::vector<Bytes> pool = seeds();
    std::vector<ObjectModule> good;
    for (const Bytes& s : pool) good.push_back(readObjectModule(s, "seed.obj"));
    std::mt19937 rng(12345);
    auto end = std::chrono::steady_clock::now() + kBudget;
    int rejected = 0, linked = 0;
    while (std::chrono::steady_clock::now() < end) {
        Bytes mutant = mutate(pool[rng() % pool.size()], rng);
        std::vector<ObjectModule> modules;
        try {
            modules = readObjectFile(mutant, "m.obj");
        } catch (const BadObject& bad) {
            ASSERT_GT(std::string(bad.what()).size(), 0u);
            ASSERT_GE(bad.record(), 1);
            ++rejected;
            continue;
        }
        modules.push_back(good[rng() % good.size()]);
        std::ostringstream out;
        Messages messages(out);
        LinkOptions options;
        options.comProgram = rng() % 4 == 0;
        options.wantMap = options.publicsInMap = true;
        LinkOutput output;
        bool ok = linkModules(std::move(modules), {}, options, messages, output);
        ASSERT_EQ(ok, messages.errorCount() == 0);
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);)
            ASSERT_TRUE(line.rfind("Warning: ", 0) == 0 || line.rfind("Error: ", 0) == 0) << line;
        ++linked;
    }
    EXPECT_GT(rejected, 0);
    EXPECT_GT(linked, 0);
}

} // namespace
