// Directives, expressions, macros and conditionals: small sources with the bytes
// they must produce or the message they must give.
#include "asm_test_support.h"

#include <gtest/gtest.h>

using namespace asmtest;
using namespace quill::asm86;

namespace {

// Finds the first segment with exactly this name by linear search, or gives nullptr. The pointer
// leads into `r.module.segments`, so `r` must outlive it and its segment list must not change
// meanwhile. Names are folded to upper case unless the case-sensitive option is set, so a source's
// `code segment` is looked up here as "CODE".
const SegmentData* segmentNamed(const AsmResult& r, const std::string& name) {
    for (const auto& s : r.module.segments)
        if (s.name == name) return &s;
    return nullptr;
}

// The code segment's bytes with offsets into the segment itself filled in (the
// object keeps them in the fixups).
std::string codeBytes(const std::string& body, const std::string& cpu = "") {
    AsmResult r = assembleInCode(body, cpu);
    // An assembly error comes back as text in place of the bytes. The caller's comparison then
    // fails and prints the assembler's message, with no separate assertion needed here.
    if (r.errors) return "error: " + firstMessage(r);
    std::vector<uint8_t> b = r.module.segments.at(0).bytes;
    for (const auto& f : r.module.segments.at(0).fixups) {
        // Only a 16-bit offset into segment 0 can be worked out without a linker. A segment base,
        // far pointer, group or external reference has no final value here, so it yields text that
        // can match no expected byte string.
        if (f.loc != FixLoc::Offset16 || f.target != RefKind::Segment || f.targetIndex != 0)
            return "unexpected fixup";
        // The displacement is added to the little-endian word already in place, and the sum wraps
        // at 16 bits. In `mov ax,v` followed by `v dw 5`, v lies at offset 3, so the operand word
        // becomes 03 00 and the result is A1 03 00 05 00.
        uint16_t v = uint16_t(b[f.offset] | (b[f.offset + 1] << 8)) + uint16_t(f.displacement);
        b[f.offset] = uint8_t(v);
        b[f.offset + 1] = uint8_t(v >> 8);
    }
    return hex(b);
}

// One constant expression and the word it must give. The bytes are upper-case hex, low byte first,
// separated by single spaces to match the output of hex().
struct ExprCase {
    const char* expr;
    const char* bytes; // as a DW
};

// True is the word FFFFh and false is 0. Several rows exist to pin precedence: `2 shl 1+1` is (2
// shl 1)+1 = 5, not 2 shl 2 = 8; `not 0+1` is not (0+1) = FFFEh; `not 0 and 0FFh` is (not 0) and
// 0FFh = 00FFh. `10-2-3` gives 5 only when subtraction groups from the left. A two-character
// string puts its first character in the high byte, so 'AB' is 4142h and is stored as 42 41.
const ExprCase kExprs[] = {
    {"1+2*3", "07 00"},
    {"(1+2)*3", "09 00"},
    {"10 mod 3", "01 00"},
    {"1 shl 4", "10 00"},
    {"0F0h shr 4", "0F 00"},
    {"not 0 and 0FFh", "FF 00"},
    {"5 eq 5", "FF FF"},
    {"3 lt 2", "00 00"},
    {"2 le 2", "FF FF"},
    {"high 1234h", "12 00"},
    {"low 1234h", "34 00"},
    {"'A'", "41 00"},
    {"101b", "05 00"},
    {"17o", "0F 00"},
    {"17q", "0F 00"},
    {"0FFh", "FF 00"},
    {"-1", "FF FF"},
    {"10 / 3", "03 00"},
    {"6 xor 3", "05 00"},
    {"4 or 1", "05 00"},
    {"-(2+3)", "FB FF"},
    {"1234", "D2 04"},
    {"10d", "0A 00"},
    {"7 ne 7", "00 00"},
    {"100h ge 0FFh", "FF FF"},
    {"8 gt 9", "00 00"},
    {"'AB'", "42 41"},
    // terms of a sum next to higher-precedence and prefix operators
    {"2+3*4", "0E 00"},
    {"1+low 1234h", "35 00"},
    {"1+high 1234h", "13 00"},
    {"not 0+1", "FE FF"},
    {"10-2-3", "05 00"},
    {"7-(2+3)", "02 00"},
    {"2 shl 1+1", "05 00"},
};

class Expressions : public ::testing::TestWithParam<ExprCase> {};

TEST_P(Expressions, Evaluate) {
    // Using DW makes each result a full word, so negative and true values show both bytes. The
    // expression is added to the failure text because this suite has no name generator and its
    // tests are only numbered.
    EXPECT_EQ(codeBytes(std::string("dw ") + GetParam().expr), GetParam().bytes) << GetParam().expr;
}

INSTANTIATE_TEST_SUITE_P(Directives, Expressions, ::testing::ValuesIn(kExprs));

// One program body and the bytes it must give. `name` becomes part of the test's name, so it must
// be unique in the table and hold only letters, digits and underscores.
struct SourceCase {
    const char* name;
    const char* body;
    const char* bytes;
};

// Bodies run through codeBytes(), so offsets appear filled in. In `equates`, x is 10*2+1 = 21
// (15h) and is then redefined to 22 (16h). In `macro_local` each call gets its own `l`, so both
// jumps are EB FE, a jump to itself. In `macro_concat` the jump ends at offset 4 and lbl1 is at 0,
// hence FC (-4). In `nested_dup_length_size` only the outer count matters: LENGTH is 2 and SIZE is
// 2*2 = 4, although 12 bytes are stored. In `org_even_code` EVEN pads with a NOP while the gap
// skipped by ORG reads as zeros.
const SourceCase kSources[] = {
    {"data_items", "db 1,2,'ab'\ndw 1234h,-1\ndd 12345678h", "01 02 61 62 34 12 FF FF 78 56 34 12"},
    {"nested_dup", "db 2 dup (1, 2 dup (3))", "01 03 03 01 03 03"},
    {"equates", "N equ 10\nx = N*2+1\ndb x, N\nx = x+1\ndb x", "15 0A 16"},
    {"dollar_length", "msg db 'hello'\nlen equ $-msg\ndw len", "68 65 6C 6C 6F 05 00"},
    {"type_length_size", "arr dw 3 dup(0)\ndb type arr, length arr, size arr",
     "00 00 00 00 00 00 02 03 06"},
    {"forward_equate", "mov ax,N\nN equ 7", "B8 07 00"},
    {"forward_variable", "mov ax,v\nv dw 5", "A1 03 00 05 00"},
    {"text_equate", "ARG equ [bp+4]\nmov ax,ARG", "8B 46 04"},
    {"macro_params", "m macro a,b\nmov a,b\nendm\nm ax,bx\nm cx,dx", "8B C3 8B CA"},
    {"macro_local", "m macro\nlocal l\nl: jmp l\nendm\nm\nm", "EB FE EB FE"},
    {"macro_concat", "mk macro n\nlbl&n: nop\nendm\nmk 1\nmk 2\njmp lbl1", "90 90 EB FC"},
    {"macro_default", "m macro a:=<5>\ndb a\nendm\nm\nm 7", "05 07"},
    {"macro_angle_args", "m macro list\ndb list\nendm\nm <1,2,3>", "01 02 03"},
    {"macro_percent", "m macro v\ndb v\nendm\nX = 3\nm %X*2", "06"},
    {"macro_string_param", "m macro c\ndb '&c'\nendm\nm z", "7A"},
    {"macro_exitm", "m macro\ndb 1\nexitm\ndb 2\nendm\nm", "01"},
    {"nested_macros", "inner macro\ndb 9\nendm\nouter macro\ninner\ninner\nendm\nouter", "09 09"},
    {"rept", "rept 3\nnop\nendm", "90 90 90"},
    {"irp", "irp x,<1,2,3>\ndb x*2\nendm", "02 04 06"},
    {"irpc", "irpc c,abc\ndb '&c'\nendm", "61 62 63"},
    {"if_else", "if 0\ndb 1\nelse\ndb 2\nendif\nif 1\ndb 3\nendif", "02 03"},
    {"nested_if", "if 1\nif 0\ndb 1\nelse\ndb 2\nendif\nelse\ndb 3\nendif", "02"},
    {"ifdef", "X equ 1\nifdef X\ndb 1\nendif\nifndef Y\ndb 2\nendif\nifdef Y\ndb 3\nendif",
     "01 02"},
    {"ifb", "m macro a\nifb <a>\ndb 0\nelse\ndb a\nendif\nendm\nm\nm 4", "00 04"},
    {"ifidn", "m macro r\nifidni <r>,<ax>\ndb 1\nelse\ndb 2\nendif\nendm\nm AX\nm bx", "01 02"},
    {"elseif", "x = 2\nif x eq 1\ndb 1\nelseif x eq 2\ndb 2\nelse\ndb 3\nendif", "02"},
    {"struc", "pt struc\nx dw 1\ny dw 2\npt ends\np1 pt <>\np2 pt <5>\nmov ax,p2.y\nmov bx,[si].y",
     "01 00 02 00 05 00 02 00 A1 06 00 8B 5C 02"},
    {"org_even_code", "nop\neven\nnop\norg 8\nnop", "90 90 90 00 00 00 00 00 90"},
    {"radix", ".radix 16\ndb 10, 0ff\n.radix 10\ndb 10", "10 FF 0A"},
    {"label_directive", "w label word\nb db 1,2\nmov ax,w", "01 02 A1 00 00"},
    {"this", "t equ this byte\ndb 5\nmov al,t", "05 A0 00 00"},
    {"comment_block", "comment *\ndb 1\n*\ndb 2", "02"},
    {"offset_arith", "a db 1,2,3\nb dw offset a+2", "01 02 03 02 00"},
    {"char_data_word", "dw 'ab'", "62 61"},
    {"textequ", "V textequ <5>\nR textequ <ax>\ndb V\nmov R,1", "05 B8 01 00"},
    {"ifdif_ife", "ifdif <a>,<b>\ndb 1\nendif\nifdifi <a>,<A>\ndb 2\nendif\nife 0\ndb 3\nendif",
     "01 03"},
    {"radix_8_and_2", ".radix 8\ndb 17, 10d\n.radix 2\ndb 101", "0F 0A 05"},
    {"nested_dup_length_size", "a dw 2 dup (3 dup (7))\ndb length a, size a",
     "07 00 07 00 07 00 07 00 07 00 07 00 02 04"},
    {"this_near", "l equ this near\nnop\njmp l", "90 EB FD"},
    {"irp_inside_rept", "rept 2\nirp v,<1,2>\ndb v\nendm\nendm", "01 02 01 02"},
    {"macro_escaped_comma", "m macro a,b\ndb a\ndb b\nendm\nm <4!,5>, 6", "04 05 06"},
    {"listing_directives", "title Sample program\npage 60,132\nname sample\nsubttl one\ndb 1",
     "01"},
    {"ifnb", "m macro a\nifnb <a>\ndb a\nendif\nendm\nm\nm 3", "03"},
    {"align_code_pads_with_nop", "nop\nalign 4\ndb 1", "90 90 90 90 01"},
    {"struc_type_field", "pt struc\nx db 1\ny dw 2\npt ends\ndw pt.y\nmov ax,[bx+pt.y]",
     "01 00 8B 47 01"},
};

class Sources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(Sources, ProduceTheirBytes) {
    // A body that fails to assemble shows up here as an "error: ..." string compared with the
    // expected bytes.
    EXPECT_EQ(codeBytes(GetParam().body), GetParam().bytes) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Directives, Sources, ::testing::ValuesIn(kSources),
                         [](const auto& param) { return std::string(param.param.name); });

// Unlike SourceCase, `source` is the complete file, so `line` counts from 1 at its very start.
struct SourceErrorCase {
    const char* name;
    const char* source;
    const char* message; // the first message
    int line;
};

// In `phase_error`, y-a equals the DUP count. A count of 1 is less than 3, so the next pass
// computes (FFFFh and 2)+1 = 3; a count of 3 is not, so the pass after computes 0+1 = 1, and the
// address of y never settles. In `end_of_file_mark` the literal is split after \x1a because a hex
// escape takes in every hex digit that follows, and the `e` of `end` is one. The text after that
// mark is not read, so END counts as missing.
const SourceErrorCase kSourceErrors[] = {
    // the byte count depends on a distance that the count itself changes
    {"phase_error",
     "code segment\na: db ((((y-a) lt 3) and 2) + 1) dup (0)\ny: nop\ncode ends\nend\n",
     "Phase error: the value of y keeps changing between passes", 3},
    {"simplified_segment_in_structure", "s struc\n.model small\n.code\nnop\nend\n",
     "Segment directive inside a structure", 3},
    {"fardata_in_structure", ".model small\ns struc\n.fardata\nend\n",
     "Segment directive inside a structure", 3},
    {"bswap_needs_486", ".386\ncode segment\nbswap eax\ncode ends\nend\n",
     "Instruction needs .486 or higher: BSWAP", 3},
    {"exchange_needs_386", ".286\ncode segment\nxadd ax,bx\ncode ends\nend\n",
     "Instruction needs .386 or higher: XADD", 3},
    // a directive or operand whose expression is missing at the end of the line
    {"condition_without_expression", "if", "Expression expected", 1},
    {"operand_missing", "code segment\nmov ax,", "Expression expected", 2},
    {"sum_missing_its_term", "code segment\nmov ax,[bx+", "Expression expected", 2},
    // line numbers across line ends and the DOS end-of-file mark
    {"crlf_lines", "code segment\r\nnop\r\nbogus\r\ncode ends\r\nend\r\n",
     "Illegal instruction: bogus", 3},
    {"end_of_file_mark",
     "code segment\nnop\ncode ends\n\x1a"
     "end\n",
     "Missing END directive", 3},
    {"last_line_without_line_end", "code segment\nnop\nbogus", "Illegal instruction: bogus", 3},
};

class SourceErrors : public ::testing::TestWithParam<SourceErrorCase> {};

TEST_P(SourceErrors, NameTheFaultOnItsLine) {
    const SourceErrorCase& c = GetParam();
    AsmResult r = assembleText("e.asm", c.source);
    // One fault may lead to further messages, so only the first is pinned. This must be an ASSERT
    // because the lines below index messages[0].
    ASSERT_GE(r.errors, 1) << c.name;
    EXPECT_EQ(r.messages[0].text, c.message) << c.name;
    EXPECT_EQ(r.messages[0].line, c.line) << c.name;
    EXPECT_EQ(r.messages[0].file, "e.asm") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Directives, SourceErrors, ::testing::ValuesIn(kSourceErrors),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Directives, EvenInDataPadsWithZero) {
    AsmResult r = assembleText("d.asm", "d segment\ndb 1\neven\ndb 2\nd ends\nend\n");
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    // The filler at offset 1 is 00, whereas the `org_even_code` case gets 90h for the same
    // directive among instructions.
    EXPECT_EQ(hex(r.module.segments[0].bytes), "01 00 02");
}

TEST(Directives, ReservedDataIsNotWritten) {
    // The reserved block lies between two real bytes, so it has to count towards offsets and size:
    // 1 + 100 + 1 = 102.
    AsmResult r = assembleText("d.asm", "d segment\ndb 1\ndb 100 dup (?)\ndb 2\nd ends\nend\n");
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    const SegmentData& s = r.module.segments[0];
    EXPECT_EQ(s.size, 102u);
    // `written` holds one flag for each byte of the segment. The size is asserted first because
    // index 101 is read below. Index 50 falls inside the reserved block, and 0 and 101 are the
    // initialized bytes on either side.
    ASSERT_EQ(s.written.size(), 102u);
    EXPECT_EQ(s.written[0], 1);
    EXPECT_EQ(s.written[50], 0);
    EXPECT_EQ(s.written[101], 1);
}

TEST(Directives, AssumeChoosesTheSegmentOverride) {
    // The same variable is read three times under different assumptions. With only ES assumed, the
    // assembler must add the ES prefix (26) by itself. Once DS is assumed as well, the default
    // register reaches v and the prefix goes. An override written in the source keeps its prefix
    // even though DS would do.
    const char* src = "data segment\nv dw 0\ndata ends\n"
                      "code segment\nassume cs:code, es:data\nmov ax,v\n"
                      "assume ds:data\nmov ax,v\nmov ax,es:v\ncode ends\nend\n";
    AsmResult r = assembleText("a.asm", src);
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    EXPECT_EQ(hex(segmentNamed(r, "CODE")->bytes), "26 A1 00 00 A1 00 00 26 A1 00 00");
}

TEST(Directives, UnreachableVariableNamesTheSegment) {
    const char* src = "data segment\nv dw 0\ndata ends\ncode segment\nassume cs:code\n"
                      "mov ax,v\ncode ends\nend\n";
    AsmResult r = assembleText("a.asm", src);
    ASSERT_EQ(r.errors, 1);
    EXPECT_EQ(r.messages[0].line, 6);
    EXPECT_EQ(r.messages[0].text, "Can't address with currently ASSUMEd segment registers: data");
}

TEST(Directives, FixupsForOffsetSegmentAndFarPointer) {
    // The four bytes before v give it offset 4, so a displacement that was dropped or left at zero
    // would be noticed.
    const char* src = "data segment\ndb 4 dup(0)\nv dw 0\ndata ends\n"
                      "code segment\nassume cs:code, ds:data\n"
                      "mov ax,data\nmov bx,offset v\nmov cx,v\ncode ends\n"
                      "ptrs segment\ndd v\nptrs ends\nend\n";
    AsmResult r = assembleText("f.asm", src);
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    const SegmentData* code = segmentNamed(r, "CODE");
    ASSERT_TRUE(code);
    // Fixups come in code order and point at the operand, not at the opcode. `mov ax,data` fills
    // offsets 0-2 with its operand at 1, `mov bx,offset v` fills 3-5 with its operand at 4, and
    // `mov cx,v` starts at 6 with two bytes before its displacement.
    ASSERT_EQ(code->fixups.size(), 3u);
    EXPECT_EQ(code->fixups[0].loc, FixLoc::Base16);
    EXPECT_EQ(code->fixups[0].offset, 1u);
    EXPECT_EQ(code->fixups[1].loc, FixLoc::Offset16);
    EXPECT_EQ(code->fixups[1].offset, 4u);
    EXPECT_EQ(code->fixups[1].displacement, 4);
    EXPECT_EQ(code->fixups[2].loc, FixLoc::Offset16);
    EXPECT_EQ(code->fixups[2].offset, 8u); // mov cx,v is 8B 0E disp16
    const SegmentData* ptrs = segmentNamed(r, "PTRS");
    ASSERT_TRUE(ptrs);
    ASSERT_EQ(ptrs->fixups.size(), 1u);
    // DD of a variable makes a far pointer, so a single fixup covers offset and segment together.
    EXPECT_EQ(ptrs->fixups[0].loc, FixLoc::Pointer32);
    EXPECT_EQ(ptrs->fixups[0].displacement, 4);
}

TEST(Directives, SimplifiedModelPutsDataInDgroup) {
    const char* src = ".model small\n.stack 200h\n.data\nm db 'x$'\n.code\nstart:\n"
                      "mov ax,@data\nmov ds,ax\nmov dx,offset m\n.exit 0\nend start\n";
    AsmResult r = assembleText("s.asm", src);
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    ASSERT_EQ(r.module.groups.size(), 1u);
    EXPECT_EQ(r.module.groups[0].name, "DGROUP");
    const SegmentData* text = segmentNamed(r, "_TEXT");
    const SegmentData* data = segmentNamed(r, "_DATA");
    const SegmentData* stack = segmentNamed(r, "STACK");
    ASSERT_TRUE(text && data && stack);
    EXPECT_EQ(stack->size, 0x200u);
    EXPECT_EQ(stack->combine, Combine::Stack);
    EXPECT_EQ(text->className, "CODE");
    // `group` is an index into the module's groups and -1 means none. With one group in the
    // module, any index from 0 up is DGROUP. Data and stack share it, while small-model code stays
    // outside.
    EXPECT_GE(data->group, 0);
    EXPECT_GE(stack->group, 0);
    EXPECT_EQ(text->group, -1);
    // Only `@data` and `offset m` need the linker. The other instructions, including those from
    // .exit, are complete as they stand.
    ASSERT_EQ(text->fixups.size(), 2u);
    EXPECT_EQ(text->fixups[0].target, RefKind::Group); // @data
    EXPECT_EQ(text->fixups[1].frame, RefKind::Group);  // offset m is DGROUP-relative
    EXPECT_TRUE(r.module.start.present);
    // The last six bytes are what `.exit 0` expands to: mov al,0, then mov ah,4Ch, then int 21h,
    // the DOS call that ends a program with a return code.
    EXPECT_EQ(hex(text->bytes), "B8 00 00 8E D8 BA 00 00 B0 00 B4 4C CD 21");
}

TEST(Directives, FarDataSegmentsStayOutOfDgroup) {
    // f is read once with a written ES override and once without, after ES has been assumed to its
    // segment. Both must carry the 26 prefix, and neither far segment may join DGROUP.
    const char* src = ".model small\n.fardata\nf dw 1234h\n.fardata?\ng dw ?\n.code\n"
                      "mov ax,seg f\nmov es,ax\nassume es:FAR_DATA\nmov ax,es:f\nmov bx,f\n"
                      "mov cx,@code\nend\n";
    AsmResult r = assembleText("f.asm", src);
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    const SegmentData* far = segmentNamed(r, "FAR_DATA");
    const SegmentData* bss = segmentNamed(r, "FAR_BSS");
    const SegmentData* text = segmentNamed(r, "_TEXT");
    ASSERT_TRUE(far && bss && text);
    EXPECT_EQ(far->className, "FAR_DATA");
    EXPECT_EQ(bss->className, "FAR_BSS");
    EXPECT_EQ(far->align, Align::Para);
    EXPECT_EQ(far->combine, Combine::Private);
    EXPECT_EQ(far->group, -1);
    EXPECT_EQ(bss->group, -1);
    EXPECT_EQ(hex(far->bytes), "34 12");
    EXPECT_EQ(bss->size, 2u);
    // `dw ?` reserves two bytes without contents, so the segment has a size but stores no data.
    EXPECT_TRUE(bss->bytes.empty());
    // mov ax,seg f | mov es,ax | es:f written | f reached through the ASSUMEd ES | @code
    EXPECT_EQ(hex(text->bytes), "B8 00 00 8E C0 26 A1 00 00 26 8B 1E 00 00 B9 00 00");
    // The four are `seg f`, the two reads of f, and `@code`, in that order. The first and last ask
    // for a segment base.
    ASSERT_EQ(text->fixups.size(), 4u);
    EXPECT_EQ(text->fixups[0].loc, FixLoc::Base16);
    EXPECT_EQ(text->fixups[0].target, RefKind::Segment);
    EXPECT_EQ(text->fixups[3].loc, FixLoc::Base16);
}

struct ModelCase {
    const char* model;
    const char* codeSegment;
    bool codeInDgroup;
    const char* code; // ret in a default PROC, the call to it, @CodeSize, @DataSize
};

// A near RET is C3 and its call is E8 with a relative distance: the call starts at 1 and ends at
// 4, so reaching p at 0 takes -4, or FC FF. Models with far code use CB and 9A, whose four pointer
// bytes stay zero in the object. The words loaded by B9 and BA are @CodeSize (0 or 1) and
// @DataSize (0, 1, or 2 for huge).
const ModelCase kModels[] = {
    {"tiny", "_TEXT", true, "C3 E8 FC FF B9 00 00 BA 00 00"},
    {"small", "_TEXT", false, "C3 E8 FC FF B9 00 00 BA 00 00"},
    {"medium", "M_TEXT", false, "CB 9A 00 00 00 00 B9 01 00 BA 00 00"},
    {"compact", "_TEXT", false, "C3 E8 FC FF B9 00 00 BA 01 00"},
    {"large", "M_TEXT", false, "CB 9A 00 00 00 00 B9 01 00 BA 01 00"},
    {"huge", "M_TEXT", false, "CB 9A 00 00 00 00 B9 01 00 BA 02 00"},
};

class Models : public ::testing::TestWithParam<ModelCase> {};

TEST_P(Models, ChooseCodeSegmentAndProcedureDistance) {
    const ModelCase& c = GetParam();
    std::string src = std::string(".model ") + c.model +
                      "\n.stack\n.data\nx dw 1\n.code\np proc\nret\np endp\nstart: call p\n"
                      "mov cx,@CodeSize\nmov dx,@DataSize\nend start\n";
    // The file name matters: models with far code name their code segment after the module, so
    // "m.asm" gives the M_TEXT in the table.
    AsmResult r = assembleText("m.asm", src);
    ASSERT_EQ(r.errors, 0) << c.model << ": " << firstMessage(r);
    const SegmentData* code = segmentNamed(r, c.codeSegment);
    const SegmentData* data = segmentNamed(r, "_DATA");
    ASSERT_TRUE(code && data) << c.model;
    EXPECT_EQ(hex(code->bytes), c.code) << c.model;
    EXPECT_EQ(code->group >= 0, c.codeInDgroup) << c.model;
    EXPECT_EQ(data->group, 0) << c.model; // DGROUP
    EXPECT_TRUE(r.module.start.present);
    // The RET before `start` takes one byte in both its near and far form, so the entry offset is
    // 1 for every model.
    EXPECT_EQ(r.module.start.offset, 1u);
}

INSTANTIATE_TEST_SUITE_P(Directives, Models, ::testing::ValuesIn(kModels),
                         [](const auto& param) { return std::string(param.param.model); });

TEST(Directives, StartupSetsUpDataAndStack) {
    const char* src =
        ".model small\n.stack\n.data\nx dw 1\n.code\n.startup\nmov ax,x\n.exit\nend\n";
    AsmResult r = assembleText("s.asm", src);
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    // END names no label here, so the entry point can only come from .startup, which opens the
    // code segment at offset 0.
    EXPECT_TRUE(r.module.start.present);
    EXPECT_EQ(r.module.start.offset, 0u);
    const SegmentData* text = segmentNamed(r, "_TEXT");
    ASSERT_TRUE(text);
    // Only the first five bytes are compared: mov dx with the data segment's value, then mov
    // ds,dx. The stack setup that follows can change without failing this test.
    EXPECT_EQ(hex(std::vector<uint8_t>(text->bytes.begin(), text->bytes.begin() + 5)),
              "BA 00 00 8E DA");
}

TEST(Directives, PublicAndExternal) {
    const char* src = "extrn far_proc:far, near_proc:near, val:word\npublic entry\n"
                      "code segment\nassume cs:code, ds:code\nentry: call near_proc\n"
                      "call far_proc\nmov ax,val\ncode ends\nend\n";
    AsmResult r = assembleText("x.asm", src);
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    // Externals keep their order of declaration, and a fixup's `targetIndex` counts into this
    // list. The code calls near_proc first, so the first fixup has index 1 and the second index 0.
    EXPECT_EQ(r.module.externs, (std::vector<std::string>{"FAR_PROC", "NEAR_PROC", "VAL"}));
    ASSERT_EQ(r.module.publics.size(), 1u);
    EXPECT_EQ(r.module.publics[0].name, "ENTRY");
    const auto& fx = r.module.segments[0].fixups;
    ASSERT_EQ(fx.size(), 3u);
    // A near call stores a distance from the next instruction, so its fixup is self-relative. The
    // far call takes a whole pointer instead.
    EXPECT_TRUE(fx[0].selfRelative);
    EXPECT_EQ(fx[0].target, RefKind::Extern);
    EXPECT_EQ(fx[0].targetIndex, 1);
    EXPECT_EQ(fx[1].loc, FixLoc::Pointer32);
    EXPECT_EQ(fx[1].targetIndex, 0);
    EXPECT_EQ(fx[2].targetIndex, 2);
    EXPECT_EQ(hex(r.module.segments[0].bytes), "E8 00 00 9A 00 00 00 00 A1 00 00");
}

TEST(Directives, CaseSensitivityFollowsTheOption) {
    const char* src = "code segment\nFoo: nop\nfoo: nop\ncode ends\nend\n";
    // By default both spellings are one symbol, so the second label is a duplicate. With the
    // option set they are two labels, and the segment name also keeps its lower case.
    EXPECT_EQ(assembleText("c.asm", src).errors, 1);
    AsmOptions ml;
    ml.caseSensitive = true;
    AsmResult r = assembleText("c.asm", src, ml);
    EXPECT_EQ(r.errors, 0) << firstMessage(r);
    EXPECT_EQ(r.module.segments[0].name, "code");
}

TEST(Directives, IncludeReadsTheFileAndNamesItInErrors) {
    std::string dir = scratch();
    // The bad line follows the equate, so the test also shows that assembly goes on after an error
    // in an included file: VAL still reaches the DB as 42, or 2Ah.
    writeFile(dir + "/defs.inc", "VAL equ 42\nbogus ax\n");
    std::string src = "code segment\ninclude defs.inc\ndb VAL\ncode ends\nend\n";
    AsmResult r = assembleText(dir + "/main.asm", src);
    ASSERT_EQ(r.errors, 1);
    // The message names the include as the directive wrote it, without the folder, and counts
    // lines within that file.
    EXPECT_EQ(r.messages[0].file, "defs.inc");
    EXPECT_EQ(r.messages[0].line, 2);
    // The check for an empty list turns a missing segment into a failed comparison rather than an
    // out-of-range access.
    EXPECT_EQ(hex(r.module.segments.empty() ? std::vector<uint8_t>{} : r.module.segments[0].bytes),
              "2A");
}

TEST(Directives, MissingIncludeIsFatal) {
    AsmResult r = assembleText(scratch() + "/m.asm", "include nothere.inc\nend\n");
    EXPECT_TRUE(r.fatal);
    ASSERT_FALSE(r.messages.empty());
    // A fatal error stops the run, so it is looked for at the end of the list.
    EXPECT_EQ(r.messages.back().severity, Severity::Fatal);
    EXPECT_EQ(r.messages.back().line, 1);
}

TEST(Directives, EndOfFileInsideMacroIsFatal) {
    AsmResult r = assembleText("m.asm", "m macro\nnop\n");
    EXPECT_TRUE(r.fatal);
    EXPECT_EQ(r.messages.back().text, "Unexpected end of file in macro or repeat block");
}

// Expansion text held at once is bounded, so a long body repeated many times or a
// long argument used many times ends the run instead of exhausting memory.
TEST(Directives, LongExpansionsAreBounded) {
    std::string longData = "db '" + std::string(1000, 'x') + "'";
    std::string manyUses;
    for (int i = 0; i < 200; ++i) manyUses += "a ";
    std::string values = "0", longLines;
    for (int i = 1; i < 2500; ++i) values += "," + std::to_string(i);
    for (int i = 0; i < 20; ++i) longLines += longData + "\n";
    std::string macroBody;
    for (int i = 0; i < 200; ++i) macroBody += "ifb <" + manyUses + ">\nendif\n";
    // Each source reaches tens of millions of characters in a different way. REPT repeats a line
    // of about 1,000 characters 60,000 times, about 60 million. IRP repeats 20 such lines for
    // 2,500 values, about 50 million. The macro uses its 2,000-character argument 200 times on
    // each of 200 lines, about 80 million, from a short source.
    const std::string sources[] = {
        "rept 60000\n" + longData + "\nendm\n",
        "irp v,<" + values + ">\n" + longLines + "endm\n",
        "m macro a\n" + macroBody + "endm\nm " + std::string(2000, 'y') + "\n",
    };
    for (const std::string& body : sources) {
        AsmResult r = assembleText("x.asm", "code segment\n" + body + "code ends\nend\n");
        // Only the first 40 characters identify the failing source, since a whole body would flood
        // the test log.
        EXPECT_TRUE(r.fatal) << body.substr(0, 40);
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages.back().text, "Macro expansion too large") << body.substr(0, 40);
    }
}

TEST(Directives, MissingEndIsReportedOnTheLastLine) {
    AsmResult r = assembleText("m.asm", "code segment\nnop\ncode ends\n");
    ASSERT_EQ(r.errors, 1);
    EXPECT_EQ(r.messages[0].text, "Missing END directive");
    EXPECT_EQ(r.messages[0].line, 3);
}

TEST(Directives, ForwardReferencesSettleOverPasses) {
    // the jump's size depends on a label whose address depends on a forward equate
    AsmResult r = assembleInCode("mov bx,N\njmp done\ndb N dup (1)\ndone: ret\nN equ 3");
    ASSERT_EQ(r.errors, 0) << firstMessage(r);
    // N is unknown when the first pass meets it, so at least one more pass is needed. The exact
    // number is left open.
    EXPECT_GE(r.passes, 2);
    // The pieces are mov bx,3 (BB 03 00), the jump (E9 03 00), three data bytes and RET. The
    // distance of 3 would fit a short jump, but an unmarked forward JMP keeps its three-byte form.
    EXPECT_EQ(hex(r.module.segments[0].bytes), "BB 03 00 E9 03 00 01 01 01 C3");
}

} // namespace
