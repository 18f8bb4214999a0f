// The memory commands: C, D, E, F, M and S.

#include "display.h"
#include "session.h"

#include <cctype>

namespace quill::debug {

using namespace quill::dosrun;

void Session::compare(Cursor& c) {
    Range r = c.range(machine_.cpu().seg(DS), 0);
    if (r.length == 0) c.fail();
    Address other = c.address(r.start.segment);
    c.expectEnd();
    // Offsets are cut to 16 bits, so both blocks wrap from FFFF to 0000 inside their own segments.
    // Equal bytes print nothing.
    for (uint32_t i = 0; i < r.length; ++i) {
        Address a{r.start.segment, uint16_t(r.start.offset + i)};
        Address b{other.segment, uint16_t(other.offset + i)};
        uint8_t x = byteAt(a), y = byteAt(b);
        if (x != y)
            print(hex4(a.segment) + ":" + hex4(a.offset) + "  " + hex2(x) + "  " + hex2(y) + "  " +
                  hex4(b.segment) + ":" + hex4(b.offset) + "\n");
    }
}

void Session::dump(Cursor& c) {
    Range r;
    if (c.atEnd()) {
        r.start = nextDump_;
        // Going on from the last dump stops at the segment's end: from offset FFC0 only 40h bytes
        // are shown, not 80h.
        r.length = std::min<uint32_t>(128, 0x10000u - r.start.offset);
    } else {
        r = c.range(machine_.cpu().seg(DS), 128);
        c.expectEnd();
    }
    print(dumpLines(machine_.memory(), r.start.segment, r.start.offset, r.length));
    // After a dump that reaches the segment's end the offset becomes 0, and the next plain D
    // starts there.
    nextDump_ = {r.start.segment, uint16_t(r.start.offset + r.length)};
}

void Session::enter(Cursor& c) {
    Address at = c.address(machine_.cpu().seg(DS));
    if (!c.atEnd()) {
        std::vector<uint8_t> bytes = c.byteList();
        writeBytes(at, bytes);
        return;
    }
    enterByteByByte(at);
}

// One byte at a time, as the classic debugger does it: the old value is shown with a
// dot; up to two hex digits replace it, a space goes on to the next byte (eight to a
// line), '-' back to the one before, Enter ends. Other keys are not taken.
void Session::enterByteByByte(Address at) {
    // Keys are read in raw mode on a terminal, where a line feed alone does not return to the
    // first column, so the line ending comes from input_.
    const std::string newline = input_.newline();
    auto cellStart = [&] { print(hex2(byteAt(at)) + "."); };
    auto lineStart = [&] {
        print(hex4(at.segment) + ":" + hex4(at.offset) + "  ");
        cellStart();
    };
    std::string digits;
    auto commit = [&] {
        // No digits means the byte keeps its value. One digit is enough: A writes 0A. The key
        // filter below lets in hex digits only, so stoul has a number to read.
        if (!digits.empty()) writeBytes(at, {uint8_t(std::stoul(digits, nullptr, 16))});
    };
    input_.beginKeys();
    lineStart();
    for (;;) {
        int key = input_.key();
        // The end of input counts as Enter, so digits already typed for the current byte are still
        // written.
        if (key < 0 || key == '\r' || key == '\n') {
            commit();
            print(newline);
            break;
        }
        if (std::isxdigit(key) && digits.size() < 2) {
            digits += char(key);
            print(std::string(1, char(key)));
        } else if (key == ' ') {
            commit();
            // Pads each cell to eight columns: "3F." takes three, two typed digits two more, and
            // three spaces fill the rest. The digits must be cleared after this, as their count
            // sets the padding.
            print(std::string(5 - digits.size(), ' '));
            digits.clear();
            at.offset = uint16_t(at.offset + 1);
            // Lines break at offsets divisible by eight, so a start at 0103 gives a first line of
            // five bytes.
            if ((at.offset & 7) == 0) {
                print(newline);
                lineStart();
            } else {
                cellStart();
            }
        } else if (key == '-') {
            commit();
            digits.clear();
            at.offset = uint16_t(at.offset - 1);
            print("-" + newline);
            lineStart();
        }
    }
    input_.endKeys();
}

void Session::fill(Cursor& c) {
    Range r = c.range(machine_.cpu().seg(DS), 0);
    if (r.length == 0) c.fail();
    std::vector<uint8_t> list = c.byteList();
    // An empty list would also make the remainder below divide by zero.
    if (list.empty()) c.fail();
    std::vector<uint8_t> bytes(r.length);
    // The list repeats and its last copy may be cut: three bytes over a length of eight give 1 2 3
    // 1 2 3 1 2.
    for (uint32_t i = 0; i < r.length; ++i) bytes[i] = list[i % list.size()];
    writeBytes(r.start, bytes);
}

void Session::move(Cursor& c) {
    Range r = c.range(machine_.cpu().seg(DS), 0);
    if (r.length == 0) c.fail();
    Address to = c.address(r.start.segment);
    c.expectEnd();
    // Read the whole block first, so that overlapping blocks move as a whole.
    std::vector<uint8_t> bytes(r.length);
    for (uint32_t i = 0; i < r.length; ++i)
        bytes[i] = byteAt({r.start.segment, uint16_t(r.start.offset + i)});
    writeBytes(to, bytes);
}

void Session::search(Cursor& c) {
    Range r = c.range(machine_.cpu().seg(DS), 0);
    if (r.length == 0) c.fail();
    std::vector<uint8_t> list = c.byteList();
    if (list.empty()) c.fail();
    // A match must lie wholly inside the range: three bytes in a length of ten can start at 7 at
    // the latest. The start moves by one each time, so overlapping matches are listed too.
    for (uint32_t i = 0; i + list.size() <= r.length; ++i) {
        bool match = true;
        for (size_t k = 0; k < list.size() && match; ++k)
            match = byteAt({r.start.segment, uint16_t(r.start.offset + i + k)}) == list[k];
        if (match) print(hex4(r.start.segment) + ":" + hex4(uint16_t(r.start.offset + i)) + "\n");
    }
}

} // namespace quill::debug
