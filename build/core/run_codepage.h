#pragma once
// The code page a program is run with, from the bytes of its source: the strings the
// student typed are in the source's encoding, and the runner must show them in it.

#include <string>
#include <string_view>

namespace build {

// "437" for plain ASCII, "utf8" for UTF-8 with characters beyond ASCII (a byte-order
// mark counts as UTF-8), "936" for anything else (the editor keeps such files in GBK).
std::string RunCodepageForSource(std::string_view bytes);
// The same for the file at `path`; "437" when it cannot be read.
std::string RunCodepageForFile(const std::string& path);

} // namespace build
