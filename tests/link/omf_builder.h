// Builds small object files record by record for tests, with correct lengths
// and checksums unless a test spoils them on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quill::link::test {

class OmfBuilder {
public:
    using Bytes = std::vector<uint8_t>;

    OmfBuilder& record(uint8_t type, const Bytes& body) {
        size_t length = body.size() + 1;
        Bytes r{type, uint8_t(length & 0xFF), uint8_t(length >> 8)};
        r.insert(r.end(), body.begin(), body.end());
        uint8_t sum = 0;
        for (uint8_t b : r) sum = uint8_t(sum + b);
        r.push_back(uint8_t(-sum));
        m_bytes.insert(m_bytes.end(), r.begin(), r.end());
        ++m_records;
        return *this;
    }

    static Bytes name(const std::string& s) {
        Bytes b{uint8_t(s.size())};
        b.insert(b.end(), s.begin(), s.end());
        return b;
    }
    static Bytes word(uint16_t v) { return {uint8_t(v & 0xFF), uint8_t(v >> 8)}; }
    static Bytes cat(std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    OmfBuilder& theadr(const std::string& module) { return record(0x80, name(module)); }
    OmfBuilder& lnames(const std::vector<std::string>& names) {
        Bytes body;
        for (const std::string& n : names) body = cat({body, name(n)});
        return record(0x96, body);
    }
    // acbp: alignment << 5 | combine << 2; names are LNAMES indexes.
    OmfBuilder& segdef(uint8_t acbp, uint16_t length, uint8_t nameIndex, uint8_t classIndex) {
        return record(0x98, cat({{acbp}, word(length), {nameIndex, classIndex, 1}}));
    }
    OmfBuilder& grpdef(uint8_t nameIndex, const std::vector<uint8_t>& segments) {
        Bytes body{nameIndex};
        for (uint8_t s : segments) body = cat({body, {0xFF, s}});
        return record(0x9A, body);
    }
    OmfBuilder& extdef(const std::vector<std::string>& names) {
        Bytes body;
        for (const std::string& n : names) body = cat({body, name(n), {0}});
        return record(0x8C, body);
    }
    OmfBuilder& pubdef(uint8_t group, uint8_t segment,
                       const std::vector<std::pair<std::string, uint16_t>>& names) {
        Bytes body{group, segment};
        for (const auto& [n, offset] : names) body = cat({body, name(n), word(offset), {0}});
        return record(0x90, body);
    }
    OmfBuilder& ledata(uint8_t segment, uint16_t offset, const Bytes& data) {
        return record(0xA0, cat({{segment}, word(offset), data}));
    }
    OmfBuilder& lidata(uint8_t segment, uint16_t offset, const Bytes& blocks) {
        return record(0xA2, cat({{segment}, word(offset), blocks}));
    }
    OmfBuilder& fixupp(const Bytes& subrecords) { return record(0x9C, subrecords); }
    OmfBuilder& dosseg() { return record(0x88, {0x80, 0x9E}); }
    OmfBuilder& modend() { return record(0x8A, {0x00}); }
    // Main module starting at offset in segment (frame and target by segment index).
    OmfBuilder& modendStart(uint8_t segment, uint16_t offset) {
        return record(0x8A, cat({{0xC1, 0x00, segment, segment}, word(offset)}));
    }

    // Line numbers of a segment: (line, offset) pairs, offsets as words.
    OmfBuilder& linnum(uint8_t segment, const std::vector<std::pair<uint16_t, uint16_t>>& lines) {
        Bytes body{0, segment};
        for (const auto& [line, offset] : lines) body = cat({body, word(line), word(offset)});
        return record(0x94, body);
    }
    // Our assembler's debugging comments ("QDBG" and a subtype).
    OmfBuilder& debugComment(uint8_t subtype, const Bytes& fields) {
        return record(0x88, cat({{0x80, 0xC7, 'Q', 'D', 'B', 'G', subtype}, fields}));
    }
    OmfBuilder& sourceFile(uint8_t number, const std::string& fileName) {
        return debugComment('F', cat({{number}, name(fileName)}));
    }
    OmfBuilder& linesOfFile(uint8_t number) { return debugComment('L', {number}); }
    // A symbol in a 16-bit segment; kind 0x90 (a structure) gives its structure's name.
    OmfBuilder& debugSymbol(uint8_t segment, uint16_t offset, uint8_t kind, uint16_t size,
                            uint16_t count, const std::string& symbol,
                            const std::string& structName = {}) {
        Bytes body = cat({{segment}, word(offset), {kind}, word(size), word(count), name(symbol)});
        if (kind == 0x90) body = cat({body, name(structName)});
        return debugComment('S', body);
    }

    const Bytes& bytes() const { return m_bytes; }
    int records() const { return m_records; }

private:
    Bytes m_bytes;
    int m_records = 0;
};

} // namespace quill::link::test
