#pragma once
// Bytes as the debugger shows them: two upper-case hex digits each, no spaces.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quill::test {

inline std::string hexBytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    char h[4];
    for (uint8_t x : bytes) {
        std::snprintf(h, sizeof h, "%02X", x);
        s += h;
    }
    return s;
}

} // namespace quill::test
