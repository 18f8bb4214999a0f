// Reads the fields of one object-file record: bytes, words, 16- or 32-bit
// offsets, indexes and names. Reading past the record's end raises BadObject
// for that record instead of touching the bytes beyond.
#pragma once

#include "omf/omf_format.h"
#include "omf_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quill::link {

// Reads the fields of one record's contents (checksum excluded).
class RecordCursor {
public:
    RecordCursor(const uint8_t* data, size_t size, int record, bool wide)
        : data_(data), size_(size), record_(record), wide_(wide) {}

    bool atEnd() const { return pos_ == size_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool wide() const { return wide_; }
    int record() const { return record_; }

    uint8_t byte() {
        need(1);
        return data_[pos_++];
    }
    uint16_t word() {
        need(2);
        uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t dword() {
        uint32_t low = word();
        return low | (uint32_t(word()) << 16);
    }
    uint32_t offset() { return wide_ ? dword() : word(); }
    uint32_t index() {
        uint8_t b = byte();
        return omf::indexHasSecondByte(b) ? omf::indexFrom(b, byte()) : b;
    }
    std::string name() {
        uint8_t len = byte();
        need(len);
        std::string s(reinterpret_cast<const char*>(data_ + pos_), len);
        pos_ += len;
        return s;
    }
    const uint8_t* take(size_t n) {
        need(n);
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    // Variable-length number of communal definitions.
    uint32_t communalLength() {
        uint8_t b = byte();
        if (b <= 0x80) return b;
        if (b == 0x81) return word();
        if (b == 0x84) {
            uint32_t low = word();
            return low | (uint32_t(byte()) << 16);
        }
        if (b == 0x88) return dword();
        fail("bad communal length");
    }

    [[noreturn]] void fail(const std::string& why) const { throw BadObject(why, record_); }

private:
    void need(size_t n) const {
        if (size_ - pos_ < n) fail("record too short");
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    int record_;
    bool wide_;
};

} // namespace quill::link
