#pragma once
// Shows DOS bytes as UTF-8: code page 437 byte by byte, or 936 (GB18030) with its
// multi-byte sequences.

#include <cstdint>
#include <string>

namespace dosrun {

class Codepage {
public:
    static bool supported(int number) { return number == 437 || number == 936; }
    explicit Codepage(int number);
    ~Codepage();
    Codepage(const Codepage&) = delete;
    Codepage& operator=(const Codepage&) = delete;

    int number() const { return number_; }

    // Appends the UTF-8 text for one byte of a DOS output stream. The controls
    // BEL, BS, TAB, LF and CR pass through; a multi-byte character appears once its
    // last byte arrives.
    void streamByte(uint8_t byte, std::string& out);
    // The glyph of a screen cell, in code page 437.
    static const char* cellGlyph(uint8_t ch);
    // For code page 936: the length (2 or 4) of the character starting at `bytes`
    // (with `available` bytes readable) and its UTF-8 text; 0 when it is no valid
    // multi-byte character.
    int decodeMultiByte(const uint8_t* bytes, int available, std::string& out);

private:
    int number_;
    void* converter_ = nullptr; // iconv descriptor for GB18030
    uint8_t pending_[4] = {};
    int pendingCount_ = 0;
};

} // namespace dosrun
