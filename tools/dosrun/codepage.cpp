#include "codepage.h"

#include "codepage437_table.h"

#include <iconv.h>

namespace dosrun {

Codepage::Codepage(int number) : number_(number) {
    if (number_ == 936) {
        iconv_t cd = iconv_open("UTF-8", "GB18030");
        if (cd != iconv_t(-1)) converter_ = cd;
    }
}

Codepage::~Codepage() {
    if (converter_) iconv_close(iconv_t(converter_));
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
    // The text is appended only after the whole sequence converted, so a failure leaves `out` as
    // it was.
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

} // namespace dosrun
