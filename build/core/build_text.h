#pragma once
// Text rules of the build commands: path pieces, extension replacement, the error
// marker test and the line-feed rule of the output.

#include <string>
#include <string_view>

namespace build {

struct PathParts {
    std::string directory; // up to and including the last '/'
    std::string fileName;  // after it
};
PathParts SplitPath(std::string_view path);

// Replaces every occurrence of `from` (case-sensitive) in the whole text.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Replaces every occurrence of the extension `from` (".asm", in any case) by `to` (given in
// lower case), written in capitals where the occurrence was all capitals: HELLO.ASM gives
// HELLO.OBJ and Hello.Asm gives Hello.obj, as the assembler and the linker name their
// files. The rest of the text keeps its case.
std::string ReplaceExtension(std::string_view text, std::string_view from, std::string_view to);

inline constexpr std::string_view kErrorMarker = "**Error**";
inline constexpr std::string_view kWarningMarker = "*Warning*";
inline constexpr std::string_view kFatalMarker = "**Fatal**"; // follows "**Error**"

bool ContainsErrorMarker(std::string_view text);

// Every "\n" becomes "\r\n", also one that already follows a "\r".
std::string ExpandLineFeeds(std::string_view text);

} // namespace build
