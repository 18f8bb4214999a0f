// Simplified segments reach the object, the map and memory in one fixed order
// (code, _DATA, CONST, _BSS, STACK) wherever their directives stand, so the first
// .DATA variable sits at offset 0 of DGROUP and the stack is last.
#include "dos_session.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace asmtest;
using namespace quill::asm86;

namespace {

const char* const kStack = ".stack 100h\n";
const char* const kData = ".data\nfirst db 'D'\n";
const char* const kConst = ".const\nk db 'K'\n";
const char* const kBss = ".data?\nspare dw ?\n";
// prints the offset of the first variable as a digit, then the variable itself
const char* const kCode = ".code\nstart: mov ax,@data\nmov ds,ax\nmov ax,offset first\n"
                          "add al,'0'\nmov dl,al\nmov ah,2\nint 21h\nmov dl,first\nint 21h\n"
                          "mov dl,k\nint 21h\nmov ax,4c00h\nint 21h\n";

struct OrderCase {
    const char* name;
    const char* model;
    std::vector<const char*> parts; // directive blocks in source order
    const char* segments;           // in the object, in order
};

const OrderCase kOrders[] = {
    {"small_stack_first", "small", {kStack, kData, kConst, kCode}, "_TEXT _DATA CONST STACK"},
    {"small_code_first", "small", {kCode, kConst, kData, kStack}, "_TEXT _DATA CONST STACK"},
    {"small_everything_reversed",
     "small",
     {kStack, kBss, kConst, kData, kCode},
     "_TEXT _DATA CONST _BSS STACK"},
    {"compact_stack_between", "compact", {kData, kStack, kConst, kCode}, "_TEXT _DATA CONST STACK"},
    {"medium_stack_first", "medium", {kStack, kConst, kData, kCode}, "ORD_TEXT _DATA CONST STACK"},
    {"large_bss_first",
     "large",
     {kBss, kStack, kCode, kConst, kData},
     "ORD_TEXT _DATA CONST _BSS STACK"},
    {"huge_stack_first", "huge", {kStack, kData, kConst, kCode}, "ORD_TEXT _DATA CONST STACK"},
};

std::string source(const OrderCase& c) {
    std::string s = std::string(".model ") + c.model + "\n";
    for (const char* p : c.parts) s += p;
    return s + "end start\n";
}

std::string segmentNames(const AsmResult& r) {
    std::string s;
    for (const auto& seg : r.module.segments) s += (s.empty() ? "" : " ") + seg.name;
    return s;
}

// The segment names of the map's first table, in memory order.
std::vector<std::string> mapSegments(const std::string& map) {
    std::vector<std::string> names;
    std::istringstream in(map);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string start, stop, length, name;
        if (words >> start >> stop >> length >> name && start.size() == 6 && start.back() == 'H')
            names.push_back(name);
    }
    return names;
}

class Order : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Order, IsFixedWhereverTheDirectivesStand) {
    const OrderCase& c = GetParam();
    AsmResult r = assembleText("ord.asm", source(c));
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    EXPECT_EQ(segmentNames(r), c.segments);
    // DGROUP lists its members in the same order
    ASSERT_EQ(r.module.groups.size(), 1u);
    std::string members;
    for (int s : r.module.groups[0].segments)
        members += (members.empty() ? "" : " ") + r.module.segments[size_t(s)].name;
    std::string expected = c.segments;
    EXPECT_EQ(members, expected.substr(expected.find(' ') + 1));
    // the start address and the code's fixups follow the renumbering
    ASSERT_TRUE(r.module.start.present);
    EXPECT_EQ(r.module.start.segment, 0);
    for (const Fixup& f : r.module.segments[0].fixups) {
        if (f.target != RefKind::Segment) continue;
        const std::string& target = r.module.segments[size_t(f.targetIndex)].name;
        EXPECT_TRUE(target == "_DATA" || target == "CONST") << c.name << ": " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(SimplifiedSegments, Order, ::testing::ValuesIn(kOrders),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SimplifiedSegments, TinyKeepsCodeFirstInItsGroup) {
    AsmResult r = assembleText("t.asm", std::string(".model tiny\n") + kStack + kData + kConst +
                                            ".code\nstart: nop\nend start\n");
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    EXPECT_EQ(segmentNames(r), "_TEXT _DATA CONST STACK");
    ASSERT_EQ(r.module.groups.size(), 1u);
    EXPECT_EQ(r.module.groups[0].segments, (std::vector<int>{0, 1, 2, 3}));
}

// Linked and run: the map shows STACK last, and the program prints the first
// variable's offset (0) and the variables themselves.
TEST(SimplifiedSegments, LinkedProgramsHaveDataAtZeroAndStackLast) {
    if (!fileExists(kTlinkExe)) GTEST_SKIP() << "tlink.exe is not built";
    std::vector<DosProgram> programs;
    for (size_t i = 0; i < std::size(kOrders); ++i)
        programs.push_back({"ORD" + std::to_string(i), source(kOrders[i])});
    // the course template itself
    programs.push_back(
        {"SIMPLE", readFile(std::string(QUILL_SOURCE_DIR) + "/resources/simple.tpl")});
    std::vector<DosOutcome> out = buildAndRun("segorder", programs, true);
    for (size_t i = 0; i < programs.size(); ++i) {
        ASSERT_TRUE(out[i].built) << programs[i].name << "\n" << out[i].tasm;
        std::vector<std::string> segs = mapSegments(out[i].map);
        ASSERT_FALSE(segs.empty()) << out[i].map;
        EXPECT_EQ(segs.back(), "STACK") << programs[i].name << "\n" << out[i].map;
        if (!haveDosbox()) continue;
        EXPECT_EQ(out[i].output, i < std::size(kOrders) ? "0DK" : "Hello, world!\n")
            << programs[i].name;
    }
}

} // namespace
