#include "codepage.h"

#include "codepage437_table.h"

#include <algorithm>
#include <iconv.h>

namespace quill::dosrun {

namespace {

// The code point of one UTF-8 character (0 when malformed).
char32_t decodeUtf8(const std::string& s) {
    if (s.empty()) return 0;
    const auto b = [&s](size_t i) { return char32_t(uint8_t(s[i])); };
    if (b(0) < 0x80) return b(0);
    if (s.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    if (s.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    if (s.size() == 4)
        return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    return 0;
}

// East Asian wide characters take two terminal columns.
bool wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

int Codepage::parse(const std::string& name) {
    if (name == "437") return 437;
    if (name == "936") return 936;
    if (name == "utf8" || name == "utf-8" || name == "UTF-8" || name == "65001") return kUtf8;
    return 0;
}

Codepage::Codepage(int number) : number_(number) {
    if (number_ == 936) {
        iconv_t cd = iconv_open("UTF-8", "GB18030");
        if (cd != iconv_t(-1)) converter_ = cd;
        iconv_t en = iconv_open("GB18030", "UTF-8");
        if (en != iconv_t(-1)) encoder_ = en;
    }
}

Codepage::~Codepage() {
    if (converter_) iconv_close(iconv_t(converter_));
    if (encoder_) iconv_close(iconv_t(encoder_));
}

std::string Codepage::fromTyped(const std::string& utf8) {
    if (number_ == kUtf8) return utf8;
    if (number_ == 936) {
        if (!encoder_) return "?";
        char in[8], result[8];
        size_t inLeft = std::min(utf8.size(), sizeof in), outLeft = sizeof result;
        utf8.copy(in, inLeft);
        char* inPtr = in;
        char* outPtr = result;
        iconv(iconv_t(encoder_), nullptr, nullptr, nullptr, nullptr);
        if (iconv(iconv_t(encoder_), &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) ||
            inLeft != 0)
            return "?";
        return std::string(result, size_t(outPtr - result));
    }
    for (int b = 0x80; b < 0x100; ++b)
        if (utf8 == kCodepage437[b]) return std::string(1, char(b));
    return "?";
}

size_t Codepage::lastCharacterLength(const std::string& line) const {
    if (line.empty()) return 0;
    if (number_ == kUtf8) {
        size_t n = 1;
        while (n < line.size() && n < 4 && (uint8_t(line[line.size() - n]) & 0xC0) == 0x80) ++n;
        return n;
    }
    if (number_ != 936) return 1;
    // Lead bytes can also be trail bytes: the line is read from its start.
    size_t at = 0, last = 1;
    while (at < line.size()) {
        uint8_t b = uint8_t(line[at]);
        size_t n = 1;
        if (b >= 0x81 && b != 0xFF && at + 1 < line.size()) {
            uint8_t second = uint8_t(line[at + 1]);
            n = (second >= 0x30 && second <= 0x39) ? 4 : 2;
            n = std::min(n, line.size() - at);
        }
        last = n;
        at += n;
    }
    return last;
}

int Codepage::columnsOf(const std::string& character) const {
    if (character.size() < 2) return 1;
    if (number_ == 936) return 2;
    if (number_ == kUtf8) return wide(decodeUtf8(character)) ? 2 : 1;
    return 1;
}

const char* Codepage::cellGlyph(uint8_t ch) {
    return kCodepage437[ch];
}

int Codepage::decodeMultiByte(const uint8_t* bytes, int available, std::string& out) {
    if (!converter_ || available < 2 || bytes[0] < 0x81 || bytes[0] == 0xFF) return 0;
    int length = (bytes[1] >= 0x30 && bytes[1] <= 0x39) ? 4 : 2;
    if (available < length) return 0;
    char in[4];
    for (int i = 0; i < length; ++i) in[i] = char(bytes[i]);
    char result[16];
    char* inPtr = in;
    char* outPtr = result;
    size_t inLeft = size_t(length), outLeft = sizeof result;
    iconv(iconv_t(converter_), nullptr, nullptr, nullptr, nullptr);
    if (iconv(iconv_t(converter_), &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
        return 0;
    out.append(result, size_t(outPtr - result));
    return length;
}

void Codepage::streamByte(uint8_t byte, std::string& out) {
    auto plain = [&out](uint8_t b) {
        if (b == 7 || b == 8 || b == 9 || b == 10 || b == 13)
            out += char(b);
        else if (b == 0)
            return;
        else
            out += kCodepage437[b];
    };
    if (number_ == kUtf8) {
        // The program's bytes are UTF-8 already; the terminal puts them together.
        if (byte != 0) out += char(byte);
        return;
    }
    if (number_ != 936 || !converter_) return plain(byte);
    if (pendingCount_ == 0) {
        if (byte < 0x81 || byte == 0xFF) return plain(byte);
        pending_[pendingCount_++] = byte;
        return;
    }
    if (pendingCount_ == 1 &&
        (byte < 0x30 || (byte > 0x39 && byte < 0x40) || byte == 0x7F || byte == 0xFF)) {
        // No character continues with this byte: the lone lead byte is shown as "?"
        // and the byte stands for itself, so a line end after it is not lost.
        out += "?";
        pendingCount_ = 0;
        return streamByte(byte, out);
    }
    pending_[pendingCount_++] = byte;
    bool fourByte = pending_[1] >= 0x30 && pending_[1] <= 0x39;
    if (fourByte && pendingCount_ < 4) return;
    std::string text;
    if (decodeMultiByte(pending_, pendingCount_, text)) {
        out += text;
    } else {
        out += "?";
    }
    pendingCount_ = 0;
}

} // namespace quill::dosrun
