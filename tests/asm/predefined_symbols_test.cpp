// @Cpu, @Line, @Version, @FileName and @fardata: their values where they are read. The
// @Cpu values are those a MASM-compatible assembler gave for the same lines.
#include "asm_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace asmtest;

TEST(PredefinedSymbols, FollowTheCpuAndTheLine) {
    const std::string src = "code segment\n"
                            "dw @Version\n"
                            "dw @Cpu\n"
                            ".186\n"
                            "dw @Cpu\n"
                            ".286\n"
                            "dw @Cpu\n"
                            ".386\n"
                            "dw @Cpu\n"
                            "dw @Line, @cpu\n"
                            "code ends\n"
                            "end\n";
    quill::asm86::AsmResult r = quill::asm86::assembleText("t.asm", src);
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    EXPECT_EQ(hex(r.module.segments.at(0).bytes), "63 02 01 01 03 01 07 05 0F 0D 0A 00 0F 0D");
}

TEST(PredefinedSymbols, FileNameIsTheSourcesBaseName) {
    quill::asm86::AsmResult r = quill::asm86::assembleText(
        "dir/prog.asm", "code segment\nPROG = 7\ndb @FileName\ncode ends\nend\n");
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    EXPECT_EQ(hex(r.module.segments.at(0).bytes), "07");
}

TEST(PredefinedSymbols, StayOutOfTheListingUnlessUsed) {
    quill::asm86::AsmOptions o;
    o.listing = true;
    quill::asm86::AsmResult r =
        quill::asm86::assembleText("t.asm", "code segment\nnop\ncode ends\nend\n", o);
    EXPECT_EQ(r.listing.find("@Cpu"), std::string::npos);
    EXPECT_EQ(r.listing.find("@Version"), std::string::npos);
}

} // namespace

namespace {

// @fardata and @fardata? name the segments .FARDATA and .FARDATA? opened.
TEST(PredefinedSymbols, FardataNamesTheFarDataSegments) {
    quill::asm86::AsmResult r = quill::asm86::assembleText(
        "t.asm", ".model large\n.fardata\nfv dw 1\n.fardata?\nfb dw ?\n.code\n"
                 "start: mov ax, @fardata\nmov bx, @fardata?\nend start\n");
    ASSERT_EQ(r.errors, 0) << asmtest::firstMessage(r);
    const auto& segs = r.module.segments;
    const quill::asm86::SegmentData* code = nullptr;
    for (const auto& s : segs)
        if (s.name.ends_with("_TEXT")) code = &s;
    ASSERT_NE(code, nullptr);
    std::vector<std::string> targets;
    for (const auto& f : code->fixups)
        if (f.loc == quill::asm86::FixLoc::Base16 && f.target == quill::asm86::RefKind::Segment)
            targets.push_back(segs.at(size_t(f.targetIndex)).name);
    EXPECT_EQ(targets, (std::vector<std::string>{"FAR_DATA", "FAR_BSS"}));
}

} // namespace
