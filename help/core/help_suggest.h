#pragma once
// The pages a word with no page of its own may have meant: the keys nearest to it by
// edit distance (a swap of two neighbours counts as one edit, so "mvo" is one edit from
// MOV). Plain C++.

#include "help/core/help_pages.h"

#include <string>
#include <string_view>
#include <vector>

namespace help {

// Edits (insert, delete, replace, swap of neighbours) from one word to the other,
// regardless of case.
std::size_t EditDistance(std::string_view a, std::string_view b);

// Up to `count` one-word keys nearest to `word`, nearest first (a key that starts as
// the word does first among equals, then in alphabetical order); none further than a
// third of the word's length plus one edit.
std::vector<std::string> ClosestKeys(const Library& library, std::string_view word,
                                     std::size_t count = 5);

} // namespace help
