// What the assembler's object writer and the linker's object reader share of the
// relocatable object format (Intel OMF-86): the record codes, the record checksum and
// the index encoding. Plain C++, header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quill::omf {

// Record codes. An odd code is the same record with 32-bit fields.
enum RecordType : uint8_t {
    THEADR = 0x80,
    LHEADR = 0x82,
    COMENT = 0x88,
    MODEND = 0x8A,
    EXTDEF = 0x8C,
    TYPDEF = 0x8E,
    PUBDEF = 0x90,
    LINNUM = 0x94,
    LNAMES = 0x96,
    SEGDEF = 0x98,
    GRPDEF = 0x9A,
    FIXUPP = 0x9C,
    LEDATA = 0xA0,
    LIDATA = 0xA2,
    COMDEF = 0xB0,
    LEXTDEF = 0xB4,
    LPUBDEF = 0xB6,
    LCOMDEF = 0xB8,
    CEXTDEF = 0xBC,
    LINSYM = 0xC4,
    LLNAMES = 0xCA,
    VERNUM = 0xCC,
    VENDEXT = 0xCE,
    LIBHDR = 0xF0,
    LIBEND = 0xF1,
};

// The byte sum of a record's bytes. A whole record, its checksum byte included, sums
// to 0 (modulo 256); a producer that computes none writes a checksum byte of 0.
inline uint8_t byteSum(const uint8_t* bytes, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = uint8_t(sum + bytes[i]);
    return sum;
}

// The checksum byte that ends a record whose other bytes are given.
inline uint8_t checksumFor(const uint8_t* bytes, size_t count) {
    return uint8_t(-byteSum(bytes, count));
}

// Indexes (names, segments, groups, externals) are 1-based: below 0x80 one byte, else
// two, the first with its top bit set and carrying the high seven bits.
inline constexpr uint32_t kMaxIndex = 0x7FFF;

inline void appendIndex(std::vector<uint8_t>& out, uint32_t index) {
    if (index < 0x80) {
        out.push_back(uint8_t(index));
    } else {
        out.push_back(uint8_t(0x80 | ((index >> 8) & 0x7F)));
        out.push_back(uint8_t(index & 0xFF));
    }
}

// Whether an index starting with `first` has a second byte, and the index they make.
constexpr bool indexHasSecondByte(uint8_t first) {
    return (first & 0x80) != 0;
}
constexpr uint32_t indexFrom(uint8_t first, uint8_t second) {
    return (uint32_t(first & 0x7F) << 8) | second;
}

} // namespace quill::omf
