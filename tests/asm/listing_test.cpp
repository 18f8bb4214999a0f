// The listing file tasm.exe writes with /l, /la or a third file name: numbered
// lines with offsets and bytes (R for relocated fields, E for externals),
// continuation lines, macro expansion depth, messages after their line, and
// the symbol, group and segment tables; /c adds where each name is used.
#include "asm_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace asmtest;

namespace {

const std::string kTasm = std::string(QUILL_BIN_DIR) + "/tasm.exe";

const char* const kProgram = R"(        .model small
        .stack 100h
        .data
msg     db 'Hello, world!', 0Dh, 0Ah, '$'
buf     db 200 dup (?)
        extrn ext:near
pr      macro x
        mov ah, x
        int 21h
        endm
        .code
start:  mov ax, @data
        mov ds, ax
        mov dx, offset msg
        pr 9
        call ext
        mov ax, 4C00h
        int 21h
        end     start
)";

struct ListingCase {
    const char* name;
    const char* command;            // after tasm.exe
    const char* listFile;           // what it writes
    std::vector<const char*> lines; // lines it must hold, in this order
    std::vector<const char*> absent;
};

const ListingCase kCases[] = {
    {"plain",
     "/l p.asm",
     "p.lst",
     {"Quill Assembler 1.0    Listing of p.asm",
      "     4   0000  48 65 6C 6C 6F 2C+  msg     db 'Hello, world!', 0Dh, 0Ah, '$'",
      "         0006  20 77 6F 72 6C 64+", "         000C  21 0D 0A 24",
      "     5   0010  00C8*(?\?)           buf     db 200 dup (?)",
      "    12   0000  B8 0000R            start:  mov ax, @data",
      "    14   0005  BA 0000R                    mov dx, offset msg",
      "    15   0008                              pr 9",
      "    15 1 0008  B4 09                       mov ah, 9",
      "    16   000C  E8 0000E                    call ext",
      "buf                              Byte       _DATA:0010",
      "ext                              Near External",
      "msg                              Byte       _DATA:0000",
      "start                            Near       _TEXT:0000",
      "DGROUP                           Group",
      "  _DATA                          16  00D8 Para  Public  DATA",
      "  STACK                          16  0100 Para  Stack   STACK",
      "_TEXT                            16  0014 Word  Public  CODE", "Error messages:    None"},
     {"Cref"}},
    {"named_in_third_place",
     "p.asm,,mine",
     "mine.lst",
     {"    13   0003  8E D8                       mov ds, ax"},
     {}},
    {"cross_reference",
     "/c p.asm",
     "p.lst",
     {"msg                              Byte       _DATA:0000           #4 14",
      "start                            Near       _TEXT:0000           #12 19"},
     {}},
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

class Listing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(Listing, HoldsTheExpectedLines) {
    const ListingCase& c = GetParam();
    std::string dir = scratch() + "/listing_" + c.name;
    run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    writeFile(dir + "/p.asm", kProgram);
    int st = -1;
    std::string out = run("cd '" + dir + "' && '" + kTasm + "' " + c.command, &st);
    ASSERT_EQ(st, 0) << out;
    ASSERT_TRUE(fileExists(dir + "/" + c.listFile)) << out;
    std::vector<std::string> lines = linesOf(readFile(dir + "/" + c.listFile));
    size_t at = 0;
    for (const char* want : c.lines) {
        while (at < lines.size() && lines[at] != want) ++at;
        ASSERT_LT(at, lines.size()) << c.name << ": missing or out of order: " << want << "\n"
                                    << readFile(dir + "/" + c.listFile);
    }
    std::string all = readFile(dir + "/" + c.listFile);
    for (const char* no : c.absent) EXPECT_EQ(all.find(no), std::string::npos) << no;
}

INSTANTIATE_TEST_SUITE_P(Listing, Listing, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Without an option no listing appears; with errors the listing still comes,
// each message after its line, and no object is left.
TEST(Listing, OnlyWhenAskedAndWithMessagesAfterTheirLines) {
    std::string dir = scratch() + "/listing_errors";
    run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    writeFile(dir + "/p.asm", kProgram);
    run("cd '" + dir + "' && '" + kTasm + "' p.asm");
    EXPECT_FALSE(fileExists(dir + "/p.lst"));
    writeFile(dir + "/e.asm", "code segment\nassume cs:code\nmov al,300\nmov al,[5]\nnop\n"
                              "code ends\nend\n");
    int st = -1;
    run("cd '" + dir + "' && '" + kTasm + "' /l e.asm", &st);
    EXPECT_EQ(st, 1);
    EXPECT_FALSE(fileExists(dir + "/e.obj"));
    std::vector<std::string> lines = linesOf(readFile(dir + "/e.lst"));
    auto find = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return i;
        return lines.size();
    };
    size_t bad = find("     3   0000");
    ASSERT_LT(bad + 1, lines.size());
    EXPECT_EQ(lines[bad + 1], "**Error** e.asm(3) Value out of range: 300");
    size_t warned = find("     4   ");
    ASSERT_LT(warned + 1, lines.size());
    EXPECT_EQ(lines[warned + 1], "*Warning* e.asm(4) [5] is taken as the immediate value 5; write "
                                 "ds:[5] to address memory");
    EXPECT_EQ(lines[warned + 2].rfind("     5   ", 0), 0u);
}

// ORG shows no bytes, INCLUDE file lines carry an 'i', repeat blocks their depth.
TEST(Listing, OrgIncludeAndRepeatLines) {
    std::string dir = scratch() + "/listing_include";
    run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    writeFile(dir + "/inc.inc", "X equ 5\n");
    writeFile(dir + "/c.asm", "code segment\norg 100h\ninclude inc.inc\nstart: mov ax,X\n"
                              "rept 2\nnop\nendm\ncode ends\nend start\n");
    run("cd '" + dir + "' && '" + kTasm + "' /l c.asm");
    std::string l = readFile(dir + "/c.lst");
    for (const char* want :
         {"     2   0000                      org 100h\n",
          "    1i   0100                      X equ 5\n",
          "     4   0100  B8 05 00            start: mov ax,X\n",
          "     7 1 0103  90                  nop\n", "     7 1 0104  90                  nop\n"})
        EXPECT_NE(l.find(want), std::string::npos) << want << l;
}

// .XLIST and .LIST stop and resume the listing (messages still show); .SALL,
// .XALL and .LALL choose which expansion lines are listed.
TEST(Listing, ListingControlDirectives) {
    std::string dir = scratch() + "/listing_controls";
    run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    writeFile(dir + "/x.asm", "code segment\nm macro\nx = 1\nnop\nendm\n.xlist\nhidden1: nop\n"
                              "mov al,300\n.list\nshown: nop\n.sall\nm\n.lall\nm\n"
                              "code ends\nend\n");
    run("cd '" + dir + "' && '" + kTasm + "' /l x.asm");
    std::string l = readFile(dir + "/x.lst");
    EXPECT_EQ(l.find("hidden1: nop"), std::string::npos) << l;
    EXPECT_EQ(l.find(".xlist"), std::string::npos) << l;
    EXPECT_NE(l.find("     8   0001  B0                  mov al,300\n"
                     "**Error** x.asm(8) Value out of range: 300"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("    10   0002  90                  shown: nop"), std::string::npos) << l;
    EXPECT_EQ(l.find("    12 1"), std::string::npos) << l; // .SALL: no expansion lines
    EXPECT_NE(l.find("    14 1 0004                      x = 1"), std::string::npos) << l;
    EXPECT_NE(l.find("    14 1 0004  90                  nop"), std::string::npos) << l;
}

// /l lists the expansion lines that generate code; /la lists all of them.
TEST(Listing, ListAllShowsEveryExpansionLine) {
    std::string dir = scratch() + "/listing_all";
    run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    writeFile(dir + "/m.asm", "code segment\nm macro\nx = 1\nnop\nendm\nm\ncode ends\nend\n");
    run("cd '" + dir + "' && '" + kTasm + "' /l m.asm");
    std::string plain = readFile(dir + "/m.lst");
    run("cd '" + dir + "' && '" + kTasm + "' /la m.asm");
    std::string all = readFile(dir + "/m.lst");
    EXPECT_EQ(plain.find("x = 1\n", plain.find("     6   ")), std::string::npos) << plain;
    EXPECT_NE(plain.find("     6 1 0000  90"), std::string::npos) << plain;
    EXPECT_NE(all.find("     6 1 0000                      x = 1"), std::string::npos) << all;
}

// Reserved bytes past all written ones (here: none written yet) are listed as ??; the
// sanitizer builds check that no iterator moves past the segment's empty buffer.
TEST(Listing, ReservedBytesOfAnEmptySegment) {
    quill::asm86::AsmOptions options;
    options.listing = true;
    quill::asm86::AsmResult r = quill::asm86::assembleText(
        "r.asm", "code segment\norg 100h\ndb 5 dup (?)\ncode ends\nend\n", options);
    EXPECT_EQ(r.errors, 0);
    EXPECT_NE(r.listing.find("     3   0100  ?? ?? ?? ?? ??"), std::string::npos) << r.listing;
}

// The listing is bounded: two million short lines (a listing line each) stop it at 64 MB
// with a warning on the line where it stopped, in the listing and among the messages.
TEST(Listing, StopsAtItsBoundWithAWarning) {
    std::string dir = scratch() + "/listing_bound";
    run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    std::string lines;
    for (int i = 0; i < 2000000; ++i) lines += ";\n";
    writeFile(dir + "/many.inc", lines);
    writeFile(dir + "/big.asm", "code segment\ninclude many.inc\ncode ends\nend\n");
    int status = -1;
    std::string out = run("cd '" + dir + "' && '" + kTasm + "' /l big.asm", &status);
    EXPECT_EQ(status, 0) << out;
    const std::string warning =
        "*Warning* many.inc(1748942) Listing too large: the lines from here on are left out "
        "(more than 64 MB)";
    EXPECT_NE(out.find(warning + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Warning messages:  1\n"), std::string::npos) << out;
    std::string listing = readFile(dir + "/big.lst");
    EXPECT_LT(listing.size(), (size_t(64) << 20) + (size_t(1) << 20));
    EXPECT_NE(listing.find(warning), std::string::npos);
}

} // namespace
