/*
 * Picks the code page from the bytes alone: pure ASCII first, then a UTF-8 check, and GBK as what
 * remains. An empty source counts as ASCII.
 */
#include "build/core/run_codepage.h"

#include <cstdio>

namespace build {

namespace {

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; a stray continuation byte or a lead
        // from 0xF8 up gives 0 and fails.
        size_t length = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0 || i + length > s.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        if (length == 2 && c < 0xC2) return false; // an overlong form
        i += length;
    }
    return true;
}

} // namespace

std::string RunCodepageForSource(std::string_view bytes) {
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return "437";
    // A byte-order mark needs no test of its own, since EF BB BF is valid UTF-8. The bytes D6 D0
    // fail, because D0 is no continuation byte, and give "936".
    return ValidUtf8(bytes) ? "utf8" : "936";
}

std::string RunCodepageForFile(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return "437";
    std::string bytes;
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
    std::fclose(in);
    return RunCodepageForSource(bytes);
}

} // namespace build
