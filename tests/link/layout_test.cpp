#include "layout.h"
#include "omf_builder.h"
#include "omf_reader.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quill::link;
using quill::link::test::OmfBuilder;

namespace {

// A module whose segments are given as (acbp, length, name, class); names are
// entered into LNAMES in order of appearance. Optionally one group.
struct SegSpec {
    uint8_t acbp;
    uint16_t length;
    std::string name;
    std::string className;
};

ObjectModule makeModule(const std::vector<SegSpec>& segs, const std::string& group = {},
                        const std::vector<uint8_t>& members = {}, bool dosseg = false) {
    std::vector<std::string> names;
    auto indexOf = [&](const std::string& n) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == n) return uint8_t(i + 1);
        names.push_back(n);
        return uint8_t(names.size());
    };
    std::vector<std::pair<uint8_t, uint8_t>> idx;
    for (const SegSpec& s : segs) idx.emplace_back(indexOf(s.name), indexOf(s.className));
    uint8_t groupName = group.empty() ? 0 : indexOf(group);
    OmfBuilder b;
    b.theadr("m").lnames(names);
    if (dosseg) b.dosseg();
    for (size_t i = 0; i < segs.size(); ++i)
        b.segdef(segs[i].acbp, segs[i].length, idx[i].first, idx[i].second);
    if (groupName) b.grpdef(groupName, members);
    return readObjectModule(b.modend().bytes(), "m.obj");
}

constexpr uint8_t kBytePublic = 0x28, kWordPublic = 0x48, kParaPublic = 0x68;
constexpr uint8_t kParaPrivate = 0x60, kParaCommon = 0x78, kParaStack = 0x74;

std::vector<std::string> order(const Layout& l) {
    std::vector<std::string> names;
    for (const LinkedSegment& s : l.segments) names.push_back(s.name);
    return names;
}

TEST(Layout, PublicSegmentsConcatenateWithEachPieceAligned) {
    std::vector<ObjectModule> mods{makeModule({{kBytePublic, 3, "_TEXT", "CODE"}}),
                                   makeModule({{kWordPublic, 2, "_TEXT", "CODE"}})};
    std::ostringstream out;
    Messages messages(out);
    Layout l = layOut(mods, messages);
    ASSERT_EQ(l.segments.size(), 1u);
    EXPECT_EQ(l.segments[0].size, 6u);
    EXPECT_EQ(l.placements[1][0].offset, 4u);
    EXPECT_EQ(l.address(1, 0, 1), 5u);
}

TEST(Layout, CommonOverlaysPrivateStaysApartStackConcatenates) {
    std::vector<ObjectModule> mods{makeModule({{kParaCommon, 8, "SHARED", "DATA"},
                                               {kParaPrivate, 4, "OWN", "DATA"},
                                               {kParaStack, 0x100, "STK", "STACK"}}),
                                   makeModule({{kParaCommon, 20, "SHARED", "DATA"},
                                               {kParaPrivate, 4, "OWN", "DATA"},
                                               {kParaStack, 0x80, "STK", "STACK"}})};
    std::ostringstream out;
    Messages messages(out);
    Layout l = layOut(mods, messages);
    EXPECT_EQ(order(l), (std::vector<std::string>{"SHARED", "OWN", "OWN", "STK"}));
    EXPECT_EQ(l.segments[0].size, 20u);
    EXPECT_EQ(l.placements[1][0].offset, 0u);
    EXPECT_NE(l.placements[0][1].segment, l.placements[1][1].segment);
    EXPECT_EQ(l.segments[3].size, 0x180u);
    EXPECT_EQ(l.segments[3].combine, Combine::Stack);
    EXPECT_EQ(l.segments[3].base % 16, 0u);
    EXPECT_EQ(l.imageEnd, l.segments[3].base + 0x180);
}

TEST(Layout, ClassesFollowTheOrderOfTheirFirstAppearance) {
    std::vector<ObjectModule> mods{
        makeModule({{kParaPublic, 1, "D1", "DATA"}, {kParaPublic, 1, "C1", "CODE"}}),
        makeModule({{kParaPublic, 1, "C2", "CODE"},
                    {kParaPublic, 1, "D2", "DATA"},
                    {kParaPublic, 1, "X", "OTHER"}})};
    std::ostringstream out;
    Messages messages(out);
    EXPECT_EQ(order(layOut(mods, messages)),
              (std::vector<std::string>{"D1", "D2", "C1", "C2", "X"}));
}

TEST(Layout, DossegPutsCodeFirstAndDgroupDataBeforeBssAndStack) {
    std::vector<ObjectModule> mods{makeModule({{kParaStack, 16, "STACK", "STACK"},
                                               {kParaPublic, 16, "_BSS", "BSS"},
                                               {kParaPublic, 16, "_DATA", "DATA"},
                                               {kParaPublic, 16, "FAR", "FAR_DATA"},
                                               {kParaPublic, 16, "_BEG", "BEGDATA"},
                                               {kParaPublic, 16, "_TEXT", "CODE"}},
                                              "DGROUP", {1, 2, 3, 5}, true)};
    std::ostringstream out;
    Messages messages(out);
    Layout l = layOut(mods, messages);
    EXPECT_EQ(order(l),
              (std::vector<std::string>{"_TEXT", "FAR", "_BEG", "_DATA", "_BSS", "STACK"}));
    ASSERT_EQ(l.groups.size(), 1u);
    EXPECT_EQ(l.groups[0].frame, l.segments[2].base >> 4);
}

TEST(Layout, GroupSpanningMoreThan64KIsAnError) {
    std::vector<ObjectModule> mods{makeModule(
        {{kParaPublic, 0xFFF0, "A", "DATA"}, {kParaPublic, 0x20, "B", "DATA"}}, "DGROUP", {1, 2})};
    std::ostringstream out;
    Messages messages(out);
    layOut(mods, messages);
    EXPECT_EQ(out.str(), "Error: Group DGROUP exceeds 64K\n");
}

TEST(Layout, CombinedSegmentOver64KIsAnError) {
    std::vector<ObjectModule> mods{makeModule({{kParaPublic, 0x9000, "BIG", "DATA"}}),
                                   makeModule({{kParaPublic, 0x9000, "BIG", "DATA"}})};
    std::ostringstream out;
    Messages messages(out);
    layOut(mods, messages);
    EXPECT_EQ(out.str(), "Error: Segment BIG exceeds 64K\n");
}

} // namespace
