#pragma once
// Which help page the caret asks for: the word under it, or for "INT nn" the service
// the lines above select through AH. Plain C++.

#include <string>
#include <string_view>
#include <vector>

namespace help {

// `lines` is the source up to and including the caret's line (the last one); `column`
// is the caret's byte offset in it. Returns a page key ("MOV", "INT 21H AH=09H",
// "INT 20H"), or empty when the caret is on no word.
std::string TopicAt(const std::vector<std::string>& lines, std::size_t column);

// How many lines above an INT are searched for the value given to AH.
inline constexpr std::size_t kLinesSearchedForAh = 40;

} // namespace help
