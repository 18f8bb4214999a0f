#pragma once
// Reading an assembler message line for the source line it names, and where the editor
// should go for it.

#include <optional>
#include <string>
#include <string_view>

namespace build {

// Only this many characters of a clicked line are examined.
inline constexpr std::size_t kMaxMessageLine = 255;

// Leading blanks, an optional sign, then decimal digits up to the first non-digit; 0
// without digits.
int AtoiLike(std::string_view text);

// For a line with "**Error**" or "*Warning*" in its first 255 characters: the number
// between the first "(" and the first ")", minus 1 (the line counted from 0). Nothing
// for other lines.
std::optional<int> MessageLine(std::string_view line);

// For a message line: the file it names, the text between its marker (and a following
// "**Fatal**") and the first "(" with the blanks around it taken off. Empty when there is
// no "(" or nothing before it: such a message is taken for the open document.
std::string MessageFile(std::string_view line);

struct NavigationRequest {
    int scrollBy;       // lines to scroll the editor, upwards when negative
    int selectFromLine; // the target line's start ...
    int selectToLine;   // ... to the next line's start
};

// The message's line n, the editor's line-shift counter s and its first visible line f:
// scroll by n - f - s - 3 (three lines stay above the target) and select line n - s.
NavigationRequest NavigationFor(int messageLine, int lineShift, int firstVisibleLine);

} // namespace build
