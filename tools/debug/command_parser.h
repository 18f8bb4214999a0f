#pragma once
// Reading the arguments of a debugger command: hex numbers, addresses (seg:off, a
// segment register, a label), ranges and byte lists. A fault throws the column
// where it lies, so that "^ Error" can point at it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quill::debug {

struct BadInput {
    size_t column;
};

struct Address {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

inline uint32_t linear(Address a) {
    return ((uint32_t(a.segment) << 4) + a.offset) & 0xFFFFF;
}

struct Range {
    Address start;
    uint32_t length = 0; // bytes, at least 1
};

class Cursor {
public:
    // Segment registers by their names, and labels from the program's map.
    using SegmentLookup = std::function<bool(const std::string& name, uint16_t& value)>;
    using LabelLookup = std::function<bool(const std::string& name, Address& at)>;

    Cursor(const std::string& line, size_t start, SegmentLookup segments, LabelLookup labels)
        : line_(line), pos_(start), segments_(std::move(segments)), labels_(std::move(labels)) {}
    // Word registers and IP as offsets (SS:SP-6), after the labels.
    void setRegisters(SegmentLookup registers) { registers_ = std::move(registers); }

    // Blanks and commas separate arguments.
    void skipBlanks();
    bool atEnd();
    size_t position() const { return pos_; }
    char peek() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }
    bool take(char c);
    std::string rest() const { return pos_ < line_.size() ? line_.substr(pos_) : std::string(); }
    [[noreturn]] void fail() const { throw BadInput{pos_}; }
    void expectEnd();

    uint32_t number(uint32_t max);
    // seg:off, or an offset in `defaultSegment`, or a label (label+n, label-n), or
    // seg:label. A word of hex digits only is a number, as DEBUG reads it; "#add"
    // names a label.
    Address address(uint16_t defaultSegment);
    // "addr addr" (the end an offset in the same segment) or "addr L count"; with no
    // end, `defaultLength` bytes.
    Range range(uint16_t defaultSegment, uint32_t defaultLength);
    // Bytes and quoted strings.
    std::vector<uint8_t> byteList();
    // A register or flag name: letters only.
    std::string word();

private:
    // A label (its own address) or an offset in `segment`.
    Address labelOrOffset(uint16_t segment);

    std::string line_;
    size_t pos_;
    SegmentLookup segments_;
    LabelLookup labels_;
    SegmentLookup registers_;
};

} // namespace quill::debug
