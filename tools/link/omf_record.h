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
        : m_data(data), m_size(size), m_record(record), m_wide(wide) {}

    bool atEnd() const { return m_pos == m_size; }
    size_t position() const { return m_pos; }
    size_t remaining() const { return m_size - m_pos; }
    bool wide() const { return m_wide; }
    int record() const { return m_record; }

    uint8_t byte() {
        need(1);
        return m_data[m_pos++];
    }
    uint16_t word() {
        need(2);
        uint16_t v = uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    uint32_t dword() {
        uint32_t low = word();
        return low | (uint32_t(word()) << 16);
    }
    uint32_t offset() { return m_wide ? dword() : word(); }
    uint32_t index() {
        uint8_t b = byte();
        return omf::indexHasSecondByte(b) ? omf::indexFrom(b, byte()) : b;
    }
    std::string name() {
        uint8_t len = byte();
        need(len);
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), len);
        m_pos += len;
        return s;
    }
    const uint8_t* take(size_t n) {
        need(n);
        const uint8_t* p = m_data + m_pos;
        m_pos += n;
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

    [[noreturn]] void fail(const std::string& why) const { throw BadObject(why, m_record); }

private:
    void need(size_t n) const {
        if (m_size - m_pos < n) fail("record too short");
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    int m_record;
    bool m_wide;
};

} // namespace quill::link
