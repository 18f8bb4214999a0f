#pragma once
// The program's console text as the adapter sends it ("output" events of category
// stdout), laid out as DOS's teletype output lays it out on an 80x25 page: carriage
// return, line feed with scrolling, backspace, tabs and wrapping. The screen pane shows
// it where the video page from the adapter holds nothing, since DOS text output reaches
// the client as output and not always as video memory.

#include "debugger/core/screen_image.h"

#include <string>
#include <vector>

namespace dbg {

class Teletype {
public:
    explicit Teletype(int columns = 80, int rows = 25);

    void Write(const std::u32string& text);
    void Clear();
    bool Empty() const { return m_bEmpty; }
    const std::vector<std::u32string>& Rows() const { return m_rows; }
    int CursorRow() const { return m_row; }
    int CursorColumn() const { return m_column; }

    // A text page with this text laid into its blank cells (grey on black) and, when the
    // page shows nothing of its own, this cursor. Pictures are left as they are.
    ScreenImage Overlay(const ScreenImage& page) const;

private:
    void LineFeed();

    int m_columns;
    int m_rowCount;
    std::vector<std::u32string> m_rows;
    int m_row = 0;
    int m_column = 0;
    bool m_bEmpty = true;
};

} // namespace dbg
