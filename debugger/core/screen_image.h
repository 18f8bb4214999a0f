#pragma once
// The program's screen as the adapter's "quill/screen" answer gives it: a text page with
// its attribute bytes and cursor, or a picture of palette indexes.

#include "debugger/core/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dbg {

struct ScreenImage {
    long long counter = 0; // the adapter's count of screen changes
    bool changed = false;  // false: nothing below is filled in
    int mode = 3;
    bool graphics = false;
    // Text.
    int columns = 0;
    int rows = 0;
    std::vector<std::u32string> text;     // one per row, `columns` characters
    std::vector<std::uint8_t> attributes; // rows * columns, row-major
    int cursorRow = 0;
    int cursorColumn = 0;
    bool cursorVisible = false;
    bool blink = true; // bit 7 of an attribute blinks (false: it is a bright background)
    // Graphics.
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> palette; // 0xRRGGBB
    std::string pixels;                 // width * height palette indexes

    std::uint8_t AttributeAt(int row, int column) const;
};

// Nothing when the answer is not a usable screen (a changed text page without rows, a
// picture whose pixels do not fill it …).
std::optional<ScreenImage> ParseScreen(const Json& body);

// The 16 colours of the text modes, 0xRRGGBB.
std::uint32_t TextColour(int index);

std::u32string DecodeUtf8(const std::string& text);

} // namespace dbg
