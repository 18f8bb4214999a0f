#pragma once
// Base64 as the adapter uses it for memory contents and screen pictures.

#include <optional>
#include <string>
#include <string_view>

namespace dbg {

std::string Base64Encode(std::string_view bytes);
// Nothing when the text holds a character outside the alphabet (blanks are skipped).
std::optional<std::string> Base64Decode(std::string_view text);

} // namespace dbg
