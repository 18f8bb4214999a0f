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
        readObjectFile(c.make(), "t.obj");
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

// A word repeated twice by a repeat block, and a fixup at `at` in its block.
Bytes repeatedWordFixup(uint8_t at) {
    Bytes blocks = OmfBuilder::cat({OmfBuilder::word(2), OmfBuilder::word(0), {2, 0, 0}});
    return goodStart().lidata(1, 0, blocks).fixupp({0xC4, at, 0x54, 0x01}).modend().bytes();
}

// A library of 16-byte pages holding the good module, with or without its end record.
Bytes library(uint8_t pageLength, bool withEnd) {
    Bytes lib{0xF0, pageLength, 0};
    lib.resize(16, 0);
    Bytes m = goodModule();
    lib.insert(lib.end(), m.begin(), m.end());
    lib.resize((lib.size() + 15) / 16 * 16, 0);
    if (withEnd) lib.insert(lib.end(), {0xF1, 1, 0, 0});
    return lib;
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
                "bad record length", 2},
        BadCase{"empty file", [] { return Bytes{}; }, "empty file", 1},
        BadCase{
            "alignment",
            [] {
                return OmfBuilder().theadr("t").lnames({"S", "C"}).segdef(0xC8, 1, 1, 2).bytes();
            },
            "bad segment alignment", 3},
        BadCase{"64K bit with a length",
                [] {
                    return OmfBuilder()
                        .theadr("t")
                        .lnames({"S", "C"})
                        .record(0x98, {0x6A, 0x01, 0x00, 1, 2, 1})
                        .bytes();
                },
                "bad segment length", 3},
        BadCase{"32-bit segment over 64K",
                [] {
                    return OmfBuilder()
                        .theadr("t")
                        .lnames({"S", "C"})
                        .record(0x99, {0x68, 0x01, 0x00, 0x01, 0x00, 1, 2, 1})
                        .bytes();
                },
                "segment longer than 64K", 3},
        BadCase{"group member kind",
                [] {
                    return goodStart().record(0x9A, {4, 0xFE, 1}).modend().bytes();
                },
                "unsupported group member", 5},
        BadCase{"group segment index", [] { return goodStart().grpdef(4, {2}).modend().bytes(); },
                "bad segment index", 5},
        BadCase{"public segment index",
                [] {
                    return goodStart().pubdef(0, 2, {{"X", 0}}).modend().bytes();
                },
                "bad segment index", 5},
        BadCase{"public group index",
                [] {
                    return goodStart().pubdef(1, 1, {{"X", 0}}).modend().bytes();
                },
                "bad group index", 5},
        BadCase{"public without a name",
                [] {
                    return goodStart().pubdef(0, 1, {{"", 0}}).modend().bytes();
                },
                "empty public name", 5},
        BadCase{"external without a name", [] { return goodStart().extdef({""}).modend().bytes(); },
                "empty external name", 5},
        BadCase{"name beyond its record",
                [] {
                    return OmfBuilder().theadr("t").record(0x96, {5, 'a'}).bytes();
                },
                "record too short", 2},
        BadCase{"communal of no size",
                [] {
                    return goodStart()
                        .record(0xB0, OmfBuilder::cat({OmfBuilder::name("C"), {0, 0x62, 0}}))
                        .modend()
                        .bytes();
                },
                "bad communal length", 5},
        BadCase{"communal length form",
                [] {
                    return goodStart()
                        .record(0xB0, OmfBuilder::cat({OmfBuilder::name("C"), {0, 0x62, 0x85}}))
                        .modend()
                        .bytes();
                },
                "bad communal length", 5},
        BadCase{"frame method",
                [] {
                    return goodStart()
                        .ledata(1, 0, {0, 0})
                        .fixupp({0xC4, 0x00, 0x66, 0x01})
                        .modend()
                        .bytes();
                },
                "bad fixup frame", 6},
        BadCase{"frame thread method", [] { return goodStart().fixupp({0x58}).modend().bytes(); },
                "bad fixup frame", 5},
        BadCase{"location frame for the start",
                [] {
                    return goodStart().record(0x8A, {0xC1, 0x44, 0x01}).bytes();
                },
                "bad fixup frame", 5},
        BadCase{"start at an unknown external",
                [] {
                    return goodStart().record(0x8A, {0xC1, 0x56, 0x02}).bytes();
                },
                "bad external index", 5},
        BadCase{"fixup on a repeat count", [] { return repeatedWordFixup(0); },
                "fixup outside its data record", 6},
        BadCase{"fixup across repeated copies", [] { return repeatedWordFixup(6); },
                "fixup outside its data record", 6},
        BadCase{"library page size", [] { return library(4, true); }, "bad library page size", 1},
        BadCase{"library without its end", [] { return library(13, false); }, "missing library end",
                8}));

TEST(OmfReader, LibraryGivesEachMember) {
    EXPECT_EQ(readObjectFile(library(13, true), "x.lib").size(), 1u);
}

} // namespace
