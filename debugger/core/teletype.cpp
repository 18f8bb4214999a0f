#include "debugger/core/teletype.h"

namespace dbg {

Teletype::Teletype(int columns, int rows) : m_columns(columns), m_rowCount(rows) {
    Clear();
}

void Teletype::Clear() {
    m_rows.assign(static_cast<std::size_t>(m_rowCount),
                  std::u32string(static_cast<std::size_t>(m_columns), U' '));
    m_row = 0;
    m_column = 0;
    m_bEmpty = true;
}

void Teletype::LineFeed() {
    if (m_row + 1 < m_rowCount) {
        ++m_row;
        return;
    }
    m_rows.erase(m_rows.begin());
    m_rows.emplace_back(static_cast<std::size_t>(m_columns), U' ');
}

void Teletype::Write(const std::u32string& text) {
    for (const char32_t c : text) {
        switch (c) {
        case U'\r':
            m_column = 0;
            break;
        case U'\n':
            LineFeed();
            break;
        case U'\b':
            if (m_column > 0) --m_column;
            break;
        case U'\a':
            break;
        case U'\t':
            do {
                m_rows[static_cast<std::size_t>(m_row)][static_cast<std::size_t>(m_column)] = U' ';
                ++m_column;
            } while (m_column % 8 != 0 && m_column < m_columns);
            break;
        default:
            m_rows[static_cast<std::size_t>(m_row)][static_cast<std::size_t>(m_column)] = c;
            m_bEmpty = false;
            ++m_column;
        }
        if (m_column >= m_columns) {
            m_column = 0;
            LineFeed();
        }
    }
}

ScreenImage Teletype::Overlay(const ScreenImage& page) const {
    if (m_bEmpty || page.graphics || page.columns <= 0 || page.rows <= 0) return page;
    ScreenImage shown = page;
    bool pageBlank = true;
    for (const std::u32string& row : page.text)
        for (const char32_t c : row)
            if (c != U' ' && c != 0) pageBlank = false;
    for (int row = 0; row < std::min(page.rows, m_rowCount); ++row)
        for (int column = 0; column < std::min(page.columns, m_columns); ++column) {
            char32_t& cell =
                shown.text[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const char32_t typed =
                m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            if ((cell == U' ' || cell == 0) && typed != U' ') {
                cell = typed;
                std::uint8_t& attribute =
                    shown.attributes[static_cast<std::size_t>(row * page.columns + column)];
                if ((attribute & 0x0F) == ((attribute >> 4) & 0x0F)) attribute = 0x07;
            }
        }
    if (pageBlank) {
        shown.cursorRow = m_row;
        shown.cursorColumn = m_column;
    }
    return shown;
}

} // namespace dbg
