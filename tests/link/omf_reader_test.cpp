#include "omf_builder.h"
#include "omf_reader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quill::link;
using quill::link::test::OmfBuilder;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t kParaPublic = 0x68;

// THEADR, LNAMES, SEGDEF, EXTDEF, LEDATA, FIXUPP, MODEND: a word fixup
// against an external name.
OmfBuilder goodStart() {
    OmfBuilder b;
    b.theadr("t.asm").lnames({"", "CODE", "_TEXT", "DGROUP"}).segdef(kParaPublic, 16, 3, 2);
    b.extdef({"FOO"});
    return b;
}

Bytes goodModule() {
    return goodStart().ledata(1, 0, {1, 2, 3, 4}).fixupp({0xC4, 0x00, 0x56, 0x01}).modend().bytes();
}

TEST(OmfReader, ReadsSegmentsNamesDataAndFixups) {
    ObjectModule m = readObjectModule(goodModule(), "t.obj");
    EXPECT_EQ(m.name, "t.asm");
    ASSERT_EQ(m.segments.size(), 1u);
    EXPECT_EQ(m.segments[0].name, "_TEXT");
    EXPECT_EQ(m.segments[0].className, "CODE");
    EXPECT_EQ(m.segments[0].align, Align::Para);
    EXPECT_EQ(m.segments[0].combine, Combine::Public);
    EXPECT_EQ(m.segments[0].length, 16u);
    EXPECT_EQ((Bytes(m.segments[0].bytes.begin(), m.segments[0].bytes.begin() + 5)),
              (Bytes{1, 2, 3, 4, 0}));
    EXPECT_EQ(m.segments[0].written[3], 1);
    EXPECT_EQ(m.segments[0].written[4], 0);
    ASSERT_EQ(m.externs.size(), 1u);
    EXPECT_EQ(m.externs[0].name, "FOO");
    ASSERT_EQ(m.fixups.size(), 1u);
    EXPECT_EQ(m.fixups[0].location, LocationKind::Offset16);
    EXPECT_FALSE(m.fixups[0].selfRelative);
    EXPECT_EQ(m.fixups[0].ref.target, TargetKind::Extern);
    EXPECT_EQ(m.fixups[0].ref.frame, FrameKind::Target);
    EXPECT_FALSE(m.start.present);
}

TEST(OmfReader, SegmentAttributesAndTheFullSegmentBit) {
    OmfBuilder b;
    b.theadr("a").lnames({"S", "C"});
    b.segdef(0x20, 1, 1, 2);                                       // byte, private
    b.segdef(0x40 | 0x14, 2, 1, 2);                                // word, stack
    b.segdef(0x80 | 0x18, 3, 1, 2);                                // page, common
    b.segdef(0xA0 | 0x08, 4, 1, 2);                                // dword, public
    b.record(0x98, {0x62, 0x00, 0x00, 1, 2, 1});                   // para, 64K bit
    b.record(0x98, {0x00, 0x00, 0xB8, 0x00, 0x00, 0x00, 1, 2, 1}); // AT 0B800h
    ObjectModule m = readObjectModule(b.modend().bytes(), "a.obj");
    ASSERT_EQ(m.segments.size(), 6u);
    EXPECT_EQ(m.segments[0].align, Align::Byte);
    EXPECT_EQ(m.segments[0].combine, Combine::Private);
    EXPECT_EQ(m.segments[1].align, Align::Word);
    EXPECT_EQ(m.segments[1].combine, Combine::Stack);
    EXPECT_EQ(m.segments[2].align, Align::Page);
    EXPECT_EQ(m.segments[2].combine, Combine::Common);
    EXPECT_EQ(m.segments[3].align, Align::Dword);
    EXPECT_EQ(m.segments[4].length, 0x10000u);
    EXPECT_EQ(m.segments[5].align, Align::Absolute);
    EXPECT_EQ(m.segments[5].absoluteFrame, 0xB800);
}

TEST(OmfReader, ExpandsNestedRepeatBlocks) {
    // 2 x (3 x "ab", 1 x "c")
    Bytes blocks = OmfBuilder::cat({OmfBuilder::word(2),
                                    OmfBuilder::word(2),
                                    OmfBuilder::word(3),
                                    OmfBuilder::word(0),
                                    {2, 'a', 'b'},
                                    OmfBuilder::word(1),
                                    OmfBuilder::word(0),
                                    {1, 'c'}});
    ObjectModule m = readObjectModule(goodStart().lidata(1, 1, blocks).modend().bytes(), "t.obj");
    std::string text(m.segments[0].bytes.begin() + 1, m.segments[0].bytes.begin() + 15);
    EXPECT_EQ(text, "abababcabababc");
    EXPECT_EQ(m.segments[0].written[0], 0);
    EXPECT_EQ(m.segments[0].written[14], 1);
    EXPECT_EQ(m.segments[0].written[15], 0);
}

TEST(OmfReader, FixupInRepeatedDataRecursWithEveryCopy) {
    // 3 x a two-byte word; the fixup names the literal word at record offset 5.
    Bytes blocks = OmfBuilder::cat({OmfBuilder::word(3), OmfBuilder::word(0), {2, 0, 0}});
    ObjectModule m = readObjectModule(
        goodStart().lidata(1, 4, blocks).fixupp({0xC4, 0x05, 0x54, 0x01}).modend().bytes(),
        "t.obj");
    ASSERT_EQ(m.fixups.size(), 3u);
    EXPECT_EQ(m.fixups[0].offset, 4u);
    EXPECT_EQ(m.fixups[1].offset, 6u);
    EXPECT_EQ(m.fixups[2].offset, 8u);
    EXPECT_EQ(m.fixups[2].ref.target, TargetKind::Segment);
}

TEST(OmfReader, ThreadsSupplyFrameAndTargetOfLaterFixups) {
    OmfBuilder b = goodStart();
    b.grpdef(4, {1}).ledata(1, 0, {0, 0, 0, 0});
    // target thread 1 = segment 1; frame thread 2 = group 1; then a fixup
    // that takes both from threads with displacement 1234h.
    b.fixupp({0x01, 0x01, 0x46, 0x01, 0xC4, 0x02, 0xA9, 0x34, 0x12});
    ObjectModule m = readObjectModule(b.modendStart(1, 0).bytes(), "t.obj");
    ASSERT_EQ(m.fixups.size(), 1u);
    const Reference& r = m.fixups[0].ref;
    EXPECT_EQ(m.fixups[0].offset, 2u);
    EXPECT_EQ(r.frame, FrameKind::Group);
    EXPECT_EQ(r.frameIndex, 0u);
    EXPECT_EQ(r.target, TargetKind::Segment);
    EXPECT_EQ(r.targetIndex, 0u);
    EXPECT_EQ(r.displacement, 0x1234);
    EXPECT_TRUE(m.start.present);
    EXPECT_EQ(m.start.ref.frame, FrameKind::Segment);
}

TEST(OmfReader, PublicsAndTheDossegComment) {
    OmfBuilder b = goodStart();
    b.dosseg().pubdef(0, 1, {{"MAIN", 3}, {"LOOP", 9}});
    b.record(0x90, OmfBuilder::cat({{0, 0},
                                    OmfBuilder::word(0x40),
                                    OmfBuilder::name("ABS"),
                                    OmfBuilder::word(0x17),
                                    {0}}));
    ObjectModule m = readObjectModule(b.modend().bytes(), "t.obj");
    EXPECT_TRUE(m.dosseg);
    ASSERT_EQ(m.publics.size(), 3u);
    EXPECT_EQ(m.publics[1].name, "LOOP");
    EXPECT_EQ(m.publics[1].offset, 9u);
    EXPECT_EQ(m.publics[1].segment, 0);
    EXPECT_EQ(m.publics[2].segment, -1);
    EXPECT_EQ(m.publics[2].frame, 0x40);
}

TEST(OmfReader, ZeroChecksumMeansNotComputed) {
    Bytes bytes = goodModule();
    bytes[bytes.size() - 1] = 0; // MODEND's checksum
    EXPECT_NO_THROW(readObjectModule(bytes, "t.obj"));
}

struct BadCase {
    const char* what;
    std::function<Bytes()> make;
    std::string reason;
    int record;
};

class BadObjectTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadObjectTest, IsRejectedWithReasonAndRecordNumber) {
    const BadCase& c = GetParam();
    try {
        readObjectModule(c.make(), "t.obj");
        ADD_FAILURE() << c.what << ": accepted";
    } catch (const BadObject& bad) {
        EXPECT_EQ(bad.what(), c.reason) << c.what;
        EXPECT_EQ(bad.record(), c.record) << c.what;
    }
}

Bytes withByte(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

Bytes nested(int depth) {
    Bytes blocks;
    for (int i = 0; i < depth; ++i)
        blocks = OmfBuilder::cat({blocks, OmfBuilder::word(1), OmfBuilder::word(1)});
    blocks = OmfBuilder::cat({blocks, OmfBuilder::word(1), OmfBuilder::word(0), {1, 'x'}});
    return goodStart().lidata(1, 0, blocks).modend().bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadObjectTest,
    ::testing::Values(
        BadCase{"checksum", [] { return withByte(goodModule(), 36, 0x48); }, "bad checksum",
                3}, // SEGDEF attributes
        BadCase{"truncated",
                [] {
                    Bytes b = goodModule();
                    b.resize(b.size() - 2);
                    return b;
                },
                "truncated record", 7},
        BadCase{"no end", [] { return goodStart().ledata(1, 0, {1}).bytes(); },
                "missing module end", 5},
        BadCase{"no header", [] { return OmfBuilder().lnames({"A"}).modend().bytes(); },
                "missing module header", 1},
        BadCase{"name index",
                [] {
                    return OmfBuilder()
                        .theadr("t")
                        .lnames({"A"})
                        .segdef(0x68, 1, 9, 1)
                        .modend()
                        .bytes();
                },
                "bad name index", 3},
        BadCase{"segment index", [] { return goodStart().ledata(2, 0, {1}).modend().bytes(); },
                "bad segment index", 5},
        BadCase{"external index",
                [] {
                    return goodStart()
                        .ledata(1, 0, {0, 0})
                        .fixupp({0xC4, 0x00, 0x56, 0x02})
                        .modend()
                        .bytes();
                },
                "bad external index", 6},
        BadCase{"group index",
                [] {
                    return goodStart()
                        .ledata(1, 0, {0, 0})
                        .fixupp({0xC4, 0x00, 0x14, 0x01, 0x01})
                        .modend()
                        .bytes();
                },
                "bad group index", 6},
        BadCase{"fixup beyond record",
                [] {
                    return goodStart()
                        .ledata(1, 0, {1, 2, 3, 4})
                        .fixupp({0xC4, 0x03, 0x56, 0x01})
                        .modend()
                        .bytes();
                },
                "fixup outside its data record", 6},
        BadCase{"fixup without data",
                [] {
                    return goodStart().fixupp({0xC4, 0x00, 0x56, 0x01}).modend().bytes();
                },
                "fixup without data record", 5},
        BadCase{"undefined thread",
                [] {
                    return goodStart()
                        .ledata(1, 0, {0, 0})
                        .fixupp({0xC4, 0x00, 0x86, 0x01})
                        .modend()
                        .bytes();
                },
                "undefined fixup thread", 6},
        BadCase{"bad location",
                [] {
                    return goodStart()
                        .ledata(1, 0, {0, 0})
                        .fixupp({0xC0 | (7 << 2), 0x00, 0x56, 0x01})
                        .modend()
                        .bytes();
                },
                "bad fixup location", 6},
        BadCase{"data beyond segment",
                [] {
                    return goodStart().ledata(1, 14, {1, 2, 3}).modend().bytes();
                },
                "data beyond segment end", 5},
        BadCase{"repeat beyond segment",
                [] {
                    Bytes blocks =
                        OmfBuilder::cat({OmfBuilder::word(1000), OmfBuilder::word(0), {1, 'x'}});
                    return goodStart().lidata(1, 0, blocks).modend().bytes();
                },
                "data beyond segment end", 5},
        BadCase{"nesting", [] { return nested(40); }, "repeat blocks nested too deeply", 5},
        BadCase{"unknown type", [] { return goodStart().record(0x70, {0}).modend().bytes(); },
                "unknown record type 0x70", 5},
        BadCase{"short record",
                [] { return OmfBuilder().theadr("t").record(0x98, {0x68}).bytes(); },
                "record too short", 2},
        BadCase{"zero length",
                [] {
                    Bytes b = OmfBuilder().theadr("t").bytes();
                    b.insert(b.end(), {0x96, 0, 0});
                    return b;
                },
                "bad record length", 2}));

} // namespace
