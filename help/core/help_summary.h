#pragma once
// A page in one line: what completion shows beside an entry. Plain C++.

#include "help/core/help_pages.h"

#include <string>
#include <vector>

namespace help {

// The first sentence of the page's text, up to and with its "。" (the whole first line when
// it has none); the format lines ("格式：…") and examples are passed over. Empty when the
// page has no prose.
std::string FirstSentence(const Page& page);

// The keys of the library that are single words ("MOV", "AX"), not services ("INT 21H ...").
std::vector<std::string> WordKeys(const Library& library);

} // namespace help
