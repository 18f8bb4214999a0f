// The object file: record order, checksums, record sizes and the meaning of the
// segment, group, name, data and fixup records.
#include "asm_test_support.h"
#include "omf_records.h"
#include "omf_writer.h"

#include <gtest/gtest.h>

using namespace asmtest;
using namespace quill::asm86;

namespace {

// Assembles short sources in memory and checks the bytes of the object records written for them.
// Each test starts at objectOf, which assembles the text, writes the module and splits the result
// into records; ofType then picks out one record type, while dataLayout turns the data records
// into a string to compare. Failures inside objectOf are recorded but do not stop it, so the tests
// assert record counts before they index into the lists.
std::vector<OmfRecord> objectOf(const std::string& src) {
    AsmResult r = assembleText("t.asm", src);
    EXPECT_EQ(r.errors, 0) << firstMessage(r);
    std::vector<OmfRecord> recs;
    EXPECT_TRUE(readOmf(writeOmf(r.module, "test"), recs));
    return recs;
}

// The result points into recs, so it needs a named vector that outlives it and does not grow
// meanwhile.
std::vector<const OmfRecord*> ofType(const std::vector<OmfRecord>& recs, uint8_t type) {
    std::vector<const OmfRecord*> v;
    for (const auto& r : recs)
        if (r.type == type) v.push_back(&r);
    return v;
}

// Message and code sizes matter to later tests: DATA is 3 bytes, and CODE is 3+2+3+2+2+3+2 = 17.
const char* kHello = "data segment\nmsg db 'Hi$'\ndata ends\n"
                     "code segment\nassume cs:code, ds:data\nstart: mov ax,data\nmov ds,ax\n"
                     "mov dx,offset msg\nmov ah,9\nint 21h\nmov ax,4C00h\nint 21h\ncode ends\n"
                     "end start\n";

TEST(OmfWriter, RecordsAreWholeCheckedAndInOrder) {
    std::vector<OmfRecord> recs = objectOf(kHello);
    // Stops here on a short list, because front() and back() are undefined on an empty vector.
    ASSERT_GE(recs.size(), 7u);
    EXPECT_EQ(recs.front().type, 0x80); // THEADR
    EXPECT_EQ(recs.back().type, 0x8A);  // MODEND
    for (const auto& r : recs) {
        EXPECT_TRUE(r.checksumOk) << std::hex << int(r.type);
        EXPECT_LE(r.totalSize, kMaxRecordBytes);
    }
    // THEADR names the source
    EXPECT_EQ(std::string(recs[0].body.begin() + 1, recs[0].body.end()), "t.asm");
    // definitions before data
    size_t lastDef = 0, firstData = recs.size();
    // firstData starts at recs.size() to mean "not found yet", so only the first LEDATA sets it,
    // while lastDef moves on with each LNAMES or SEGDEF.
    for (size_t i = 0; i < recs.size(); ++i) {
        if (recs[i].type == 0x96 || recs[i].type == 0x98) lastDef = i;
        if (recs[i].type == 0xA0 && firstData == recs.size()) firstData = i;
    }
    EXPECT_LT(lastDef, firstData);
}

TEST(OmfWriter, DossegAsksForTheSegmentOrder) {
    // The empty directive is the control case: without DOSSEG the comment record must be absent.
    for (const char* directive : {"", "dosseg\n", ".DOSSEG\n"}) {
        std::vector<OmfRecord> recs = objectOf(std::string(directive) + kHello);
        bool asked = false;
        // A COMENT body holds a type byte, then the class; class 9E with no further text is the
        // DOSSEG request.
        for (const OmfRecord* r : ofType(recs, 0x88))
            asked = asked || (r->body.size() == 2 && r->body[1] == 0x9E);
        EXPECT_EQ(asked, *directive != '\0') << directive;
    }
}

TEST(OmfWriter, SegmentsNamesAndStartAddress) {
    std::vector<OmfRecord> recs = objectOf(kHello);
    auto lnames = ofType(recs, 0x96);
    ASSERT_EQ(lnames.size(), 1u);
    // "", "DATA", "", "CODE": the empty name is index 1, class names are empty
    const auto& b = lnames[0]->body;
    // Each name is a length byte and its characters: 00, then 04 "DATA", so the letters stand at 2
    // to 5.
    ASSERT_GE(b.size(), 10u);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 6), "DATA");
    auto segdefs = ofType(recs, 0x98);
    ASSERT_EQ(segdefs.size(), 2u);
    // The top three bits hold the alignment: 60h >> 5 = 3, paragraph. The combine bits below them
    // are 0.
    EXPECT_EQ(segdefs[0]->body[0], 0x60); // paragraph aligned, private
    // The length is a word, low byte first, so 3 is stored as 03 00.
    EXPECT_EQ(segdefs[0]->body[1], 3);    // DATA is 3 bytes long
    EXPECT_EQ(segdefs[0]->body[2], 0);
    EXPECT_EQ(segdefs[1]->body[1], 17); // CODE
    auto modend = ofType(recs, 0x8A);
    ASSERT_EQ(modend.size(), 1u);
    // main module with start: frame segment 2, target segment 2, offset 0
    EXPECT_EQ(modend[0]->body, (std::vector<uint8_t>{0xC1, 0x00, 0x02, 0x02, 0x00, 0x00}));
}

TEST(OmfWriter, FixupsFollowTheirData) {
    std::vector<OmfRecord> recs = objectOf(kHello);
    for (size_t i = 0; i < recs.size(); ++i)
        if (recs[i].type == 0x9C) {
            // Fixup offsets count from the start of the data record just before, so no other
            // record may come between.
            EXPECT_EQ(recs[i - 1].type, 0xA0);
        }
    auto fixupps = ofType(recs, 0x9C);
    // One record carries both fixups. The first byte's location field tells them apart: C8 holds
    // 2, a segment base, and C4 holds 1, a 16-bit offset. The next byte is the place in the data,
    // 1 or 6. In 50, frame method 5 takes the target's frame, so no frame index follows.
    ASSERT_EQ(fixupps.size(), 1u);
    // mov ax,data: segment base at offset 1, target DATA (segment 1), frame by target
    // mov dx,offset msg: offset at 6, target DATA
    EXPECT_EQ(fixupps[0]->body, (std::vector<uint8_t>{0xC8, 0x01, 0x50, 0x01, 0x00, 0x00, //
                                                      0xC4, 0x06, 0x50, 0x01, 0x00, 0x00}));
}

TEST(OmfWriter, LargeDataSplitsIntoBoundedRecords) {
    std::vector<OmfRecord> recs =
        objectOf("d segment\ndb 1000 dup (7, 8, 9)\ndw 5000 dup (1)\nd ends\nend\n");
    auto data = ofType(recs, 0xA0);
    // Twelve records would have to average over 1083 bytes of data to hold all 13000.
    ASSERT_GE(data.size(), 13u);
    uint32_t expectOffset = 0;
    size_t bytes = 0;
    for (const auto* r : data) {
        // The body leaves out the 3 header bytes and the checksum, hence the 4.
        EXPECT_LE(r->body.size() + 4, kMaxRecordBytes);
        // The body opens with a segment index byte and an offset word, so the data is 3 bytes
        // shorter than the body.
        uint32_t off = r->body[1] | (r->body[2] << 8);
        // Each record must begin where the last one ended, with no gap or overlap.
        EXPECT_EQ(off, expectOffset);
        expectOffset += uint32_t(r->body.size() - 3);
        bytes += r->body.size() - 3;
    }
    // 1000 * 3 bytes plus 5000 * 2. The words alternate 01 and 00, so they form no run of one
    // value and stay in LEDATA.
    EXPECT_EQ(bytes, 13000u);
    for (const auto& r : recs) EXPECT_TRUE(r.checksumOk);
}

// Data records in order, as "LEDATA offset+length", "LIDATA offset:count*byte" and
// "FIXUPP"; a run of one byte value of 64 or more becomes a LIDATA record.
std::string dataLayout(const std::vector<OmfRecord>& recs) {
    std::string s;
    char buf[64];
    for (const auto& r : recs) {
        const auto& b = r.body;
        // The iterated form accepted below is nine bytes: segment index, offset word, repeat word,
        // a zero block count, a content length of 1 and the byte itself. Another shape prints as
        // "LIDATA?" and fails the comparison.
        if (r.type == 0xA0)
            std::snprintf(buf, sizeof buf, "LEDATA %u+%zu ", unsigned(b[1] | (b[2] << 8)),
                          b.size() - 3);
        else if (r.type == 0xA2 && b.size() == 9 && b[5] == 0 && b[6] == 0 && b[7] == 1)
            std::snprintf(buf, sizeof buf, "LIDATA %u:%u*%02X ", unsigned(b[1] | (b[2] << 8)),
                          unsigned(b[3] | (b[4] << 8)), b[8]);
        else if (r.type == 0xA2)
            std::snprintf(buf, sizeof buf, "LIDATA? ");
        else if (r.type == 0x9C)
            std::snprintf(buf, sizeof buf, "FIXUPP ");
        else
            continue;
        s += buf;
    }
    // Drops the last separator; pop_back on an empty string is undefined.
    if (!s.empty()) s.pop_back();
    return s;
}

struct LayoutCase {
    const char* data;
    const char* layout;
};

// The pair 63 and 64 pins the threshold. Bytes reserved with ? write no record but still advance
// the offset, so the run after ten of them starts at 10. In the "dw offset x" case x is 2, stored
// as 02 00, and its zero must not join the run of zeros at offset 2.
const LayoutCase kLayouts[] = {
    {"db 1,2\ndb 3000 dup (7)", "LEDATA 0+2 LIDATA 2:3000*07"},
    {"db 63 dup (5)", "LEDATA 0+63"},
    {"db 64 dup (5), 6", "LIDATA 0:64*05 LEDATA 64+1"},
    {"db 10 dup (?)\ndb 100 dup (9)", "LIDATA 10:100*09"},
    // a fixup's bytes stay literal even when they match the run after them
    {"dw offset x\nx db 100 dup (0)", "LEDATA 0+2 FIXUPP LIDATA 2:100*00"},
    {"db 100 dup (0)\ndw offset x\nx db 1", "LIDATA 0:100*00 LEDATA 100+3 FIXUPP"},
    // the repeat count is a word: a whole 64K segment takes two records
    {"db 32768 dup (1)\ndb 32768 dup (1)", "LIDATA 0:65535*01 LEDATA 65535+1"},
};

class DataLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DataLayout, RepeatedBytesBecomeIteratedData) {
    std::string src = std::string("d segment\n") + GetParam().data + "\nd ends\nend\n";
    std::vector<OmfRecord> recs = objectOf(src);
    EXPECT_EQ(dataLayout(recs), GetParam().layout) << GetParam().data;
    // The layout string shows neither checksums nor full record sizes, so both are checked
    // separately.
    for (const auto& r : recs) {
        EXPECT_TRUE(r.checksumOk);
        EXPECT_LE(r.totalSize, kMaxRecordBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(OmfWriter, DataLayout, ::testing::ValuesIn(kLayouts));

TEST(OmfWriter, GroupsPublicsAndExternals) {
    std::vector<OmfRecord> recs =
        objectOf(".model small\nextrn helper:near\npublic start\n.data\nv dw 1\n.code\n"
                 "start: call helper\nmov ax,v\nend start\n");
    auto grp = ofType(recs, 0x9A);
    ASSERT_EQ(grp.size(), 1u);
    // Byte 0 is the index of the group's name.
    EXPECT_EQ(grp[0]->body[1], 0xFF); // a segment index follows
    auto ext = ofType(recs, 0x8C);
    ASSERT_EQ(ext.size(), 1u);
    // The name follows its length byte, and is upper case although the source wrote it in lower
    // case.
    EXPECT_EQ(std::string(ext[0]->body.begin() + 1, ext[0]->body.begin() + 7), "HELPER");
    auto pub = ofType(recs, 0x90);
    ASSERT_EQ(pub.size(), 1u);
    // Group index, segment index and name length come first, so the name starts at 3.
    EXPECT_EQ(std::string(pub[0]->body.begin() + 3, pub[0]->body.begin() + 8), "START");
}

TEST(OmfWriter, SegmentAtWritesItsFrame) {
    std::vector<OmfRecord> recs = objectOf("v segment at 0B800h\nscr db ?\nv ends\nend\n");
    auto segdefs = ofType(recs, 0x98);
    ASSERT_EQ(segdefs.size(), 1u);
    EXPECT_EQ(segdefs[0]->body[0] >> 5, 0); // absolute
    // With absolute alignment the frame number takes the place where other segments have their
    // length.
    EXPECT_EQ(segdefs[0]->body[1], 0x00);   // frame 0B800h
    EXPECT_EQ(segdefs[0]->body[2], 0xB8);
    EXPECT_TRUE(ofType(recs, 0xA0).empty()); // nothing initialised
}

} // namespace
