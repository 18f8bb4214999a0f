// Upper case for the tools' names and words: DOS file names, assembler keywords, debugger
// commands and segment classes compare without case, and only a-z change, whatever the
// locale says of the other bytes.
#pragma once

#include <string>
#include <string_view>

namespace quill {

inline std::string asciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

} // namespace quill
