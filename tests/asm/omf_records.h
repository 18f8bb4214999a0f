// A reader for the record layer of OMF object files, for checking what the
// assembler writes: type, body and whether the checksum holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asmtest {

struct OmfRecord {
    uint8_t type = 0;
    std::vector<uint8_t> body; // without the checksum byte
    size_t totalSize = 0;      // header, body and checksum
    bool checksumOk = false;
};

// Returns false when the bytes do not split into whole records.
inline bool readOmf(const std::vector<uint8_t>& b, std::vector<OmfRecord>& out) {
    size_t i = 0;
    while (i < b.size()) {
        if (i + 3 > b.size()) return false;
        size_t len = size_t(b[i + 1]) | (size_t(b[i + 2]) << 8);
        if (len == 0 || i + 3 + len > b.size()) return false;
        OmfRecord r;
        r.type = b[i];
        r.body.assign(b.begin() + long(i + 3), b.begin() + long(i + 3 + len - 1));
        r.totalSize = 3 + len;
        uint8_t sum = 0;
        for (size_t k = i; k < i + 3 + len; ++k) sum = uint8_t(sum + b[k]);
        r.checksumOk = sum == 0;
        out.push_back(std::move(r));
        i += 3 + len;
    }
    return true;
}

inline std::vector<uint8_t> toBytes(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace asmtest
