#pragma once
// Shows DOS bytes as UTF-8: code page 437 byte by byte, or 936 (GB18030) with its
// multi-byte sequences.

#include <cstdint>
#include <string>

namespace quill::dosrun {

class Codepage {
public:
    // UTF-8 counts as a code page of its own: bytes pass as they are.
    static constexpr int kUtf8 = 65001;
    static bool supported(int number) { return number == 437 || number == 936 || number == kUtf8; }
    // "437", "936" or "utf8" (also "utf-8", "65001"); 0 for anything else.
    static int parse(const std::string& name);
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

    // The DOS bytes for one character typed as UTF-8; "?" when the code page has no
    // such character.
    std::string fromTyped(const std::string& utf8);
    // The length in bytes of the last character of `line` (a line typed in this code
    // page), and how many terminal columns that character takes.
    size_t lastCharacterLength(const std::string& line) const;
    int columnsOf(const std::string& character) const;

private:
    int number_;
    void* converter_ = nullptr; // iconv descriptor from GB18030
    void* encoder_ = nullptr;   // and to it
    uint8_t pending_[4] = {};
    int pendingCount_ = 0;
};

} // namespace quill::dosrun
