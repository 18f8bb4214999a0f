#include "command_parser.h"
#include "text/ascii.h"

#include <algorithm>
#include <cctype>

namespace quill::debug {

namespace {

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int hexValue(char c) {
    return std::isdigit(static_cast<unsigned char>(c))
               ? c - '0'
               : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '$' ||
           c == '?' || c == '.';
}

} // namespace

void Cursor::skipBlanks() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t' || line_[pos_] == ','))
        ++pos_;
}

bool Cursor::atEnd() {
    skipBlanks();
    return pos_ >= line_.size();
}

// The input is upper-cased before the comparison, so c must be a capital or a sign. Blanks are
// skipped even when the result is false.
bool Cursor::take(char c) {
    skipBlanks();
    if (std::toupper(static_cast<unsigned char>(peek())) != c) return false;
    ++pos_;
    return true;
}

void Cursor::expectEnd() {
    if (!atEnd()) fail();
}

uint32_t Cursor::number(uint32_t max) {
    skipBlanks();
    size_t start = pos_;
    uint64_t v = 0;
    while (pos_ < line_.size() && isHex(line_[pos_])) {
        v = v * 16 + uint64_t(hexValue(line_[pos_]));
        // Checking after each digit keeps v small, so no number of digits can overflow it, and
        // leading zeros do no harm.
        if (v > max) {
            pos_ = start;
            fail();
        }
        ++pos_;
    }
    // Digits that run into a name character are refused as a whole: 12G fails at the 1 instead of
    // giving 12 and leaving G behind.
    if (pos_ == start || (pos_ < line_.size() && isNameChar(line_[pos_]))) {
        pos_ = start;
        fail();
    }
    return uint32_t(v);
}

// Gives an empty string, without passing the character, when the next one is not a letter.
std::string Cursor::word() {
    skipBlanks();
    size_t start = pos_;
    while (pos_ < line_.size() && std::isalpha(static_cast<unsigned char>(line_[pos_]))) ++pos_;
    return asciiUpper(line_.substr(start, pos_ - start));
}

Address Cursor::address(uint16_t defaultSegment) {
    skipBlanks();
    if (peek() != '#') {
        size_t end = pos_;
        while (end < line_.size() && isNameChar(line_[end])) ++end;
        std::string name = asciiUpper(line_.substr(pos_, end - pos_));
        if (name.empty()) fail();
        size_t afterName = end;
        while (afterName < line_.size() && line_[afterName] == ' ') ++afterName;
        if (afterName < line_.size() && line_[afterName] == ':') {
            uint16_t seg = 0;
            if (!segments_ || !segments_(name, seg)) seg = uint16_t(number(0xFFFF));
            pos_ = afterName + 1;
            // seg:label takes the label's offset in that segment.
            return {seg, labelOrOffset(seg).offset};
        }
    }
    return labelOrOffset(defaultSegment);
}

Address Cursor::labelOrOffset(uint16_t segment) {
    skipBlanks();
    // "#name" is always a label, also one that reads as a hex number (#add, #bad).
    bool forcedName = peek() == '#';
    if (forcedName) ++pos_;
    size_t start = pos_;
    size_t end = start;
    while (end < line_.size() && isNameChar(line_[end])) ++end;
    std::string name = asciiUpper(line_.substr(start, end - start));
    bool allHex = !name.empty();
    for (char c : name) allHex = allHex && isHex(c);
    if (!name.empty() && (forcedName || !allHex) && (labels_ || registers_)) {
        Address at;
        uint16_t value = 0;
        bool found = labels_ && labels_(name, at);
        if (!found && !forcedName && registers_ && registers_(name, value)) {
            at = {segment, value};
            found = true;
        }
        if (found) {
            pos_ = end;
            // label+n, label-n: a place inside a variable or past a label (or SP-6).
            if (pos_ < line_.size() && (line_[pos_] == '+' || line_[pos_] == '-')) {
                bool plus = line_[pos_++] == '+';
                uint32_t n = number(0xFFFF);
                at.offset = uint16_t(plus ? at.offset + n : at.offset - n);
            }
            return at;
        }
    }
    if (forcedName) {
        pos_ = start - 1;
        fail();
    }
    return {segment, uint16_t(number(0xFFFF))};
}

Range Cursor::range(uint16_t defaultSegment, uint32_t defaultLength) {
    Range r;
    r.start = address(defaultSegment);
    skipBlanks();
    // L starts a count unless a name character other than a hex digit follows it: L20 and L 20 are
    // counts, LOOP1 is an end address.
    if (std::toupper(static_cast<unsigned char>(peek())) == 'L' &&
        !(pos_ + 1 < line_.size() && isNameChar(line_[pos_ + 1]) && !isHex(line_[pos_ + 1]))) {
        ++pos_;
        size_t at = pos_;
        uint32_t n = number(0x10000);
        // The bytes must fit in the segment: from 0100h the largest count is FF00h.
        if (n == 0 || r.start.offset + n > 0x10000) {
            pos_ = at;
            fail();
        }
        r.length = n;
        return r;
    }
    if (atEnd()) {
        // The default is cut at the segment's end, so 80h bytes from FFF0h become 10h.
        r.length = std::min<uint32_t>(defaultLength, 0x10000u - r.start.offset);
        return r;
    }
    size_t at = pos_;
    Address end = address(r.start.segment);
    if (end.segment != r.start.segment || end.offset < r.start.offset) {
        pos_ = at;
        fail();
    }
    // The end address is included: 100 to 10F gives 10h bytes.
    r.length = uint32_t(end.offset - r.start.offset) + 1;
    return r;
}

std::vector<uint8_t> Cursor::byteList() {
    std::vector<uint8_t> bytes;
    while (!atEnd()) {
        char c = peek();
        if (c == '\'' || c == '"') {
            // The opening quote's position is kept so that an unclosed string is reported there
            // and not at the line's end.
            size_t start = pos_++;
            for (;;) {
                if (pos_ >= line_.size()) {
                    pos_ = start;
                    fail();
                }
                if (line_[pos_] == c) {
                    // A doubled quote stands for itself.
                    if (pos_ + 1 < line_.size() && line_[pos_ + 1] == c) {
                        // Both quotes are passed but one byte is stored, so 'it''s' gives four
                        // bytes.
                        bytes.push_back(uint8_t(c));
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                bytes.push_back(uint8_t(line_[pos_++]));
            }
        } else {
            bytes.push_back(uint8_t(number(0xFF)));
        }
    }
    return bytes;
}

} // namespace quill::debug
