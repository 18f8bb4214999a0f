// The scan: a table-driven state machine over the fetched text of one range.

#include "syntax/colorizer.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

enum class ScanState { Code, DqString, SqString, Comment };

} // namespace

void CAsmColorizer::ColorRange(std::int32_t start, std::int32_t end, ITextControl& control) const {
    // Kept one below the largest position so that the buffer size (length + NUL) fits.
    const std::int32_t textLength = std::clamp<std::int32_t>(
        control.GetTextLength(), 0, std::numeric_limits<std::int32_t>::max() - 1);
    // Positions outside the text are taken as its ends; a negative end (-1, as in the
    // whole-text form 0 / -1) is the end of the text, and a reversed range is empty.
    const std::int32_t first = std::clamp<std::int32_t>(start, 0, textLength);
    const std::int32_t last = end < 0 ? textLength : std::clamp(end, first, textLength);

    const std::int32_t capacity = last - first + 1;
    auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(capacity));
    const std::int32_t fetched = std::clamp<std::int32_t>(
        control.GetTextRange(first, last, buffer.get(), capacity), 0, capacity - 1);
    buffer[fetched] = '\0';

    control.ApplyCharFormat(first, first + fetched, m_fmtBase);

    const unsigned char* text = reinterpret_cast<const unsigned char*>(buffer.get());
    const unsigned char* const tables[] = {m_pCodeTable.get(), m_pDqTable.get(), m_pSqTable.get(),
                                           m_pCommentTable.get()};
    const unsigned char* const code = m_pCodeTable.get();
    const unsigned char* const delimiters = m_pDelimTable.get();
    ScanState state = ScanState::Code;
    std::int32_t tokenStart = 0;
    std::int32_t i = 0;
    for (;; ++i) {
        // Pass over the elements without an action in this state in one tight loop.
        const unsigned char* const table = tables[static_cast<int>(state)];
        while (text[i] != '\0' && table[text[i]] == ActionNone) ++i;
        if (text[i] == '\0') break;

        switch (table[text[i]]) {
        case OpenDq:
            tokenStart = first + i;
            state = ScanState::DqString;
            break;
        case CloseDq:
            control.ApplyCharFormat(tokenStart, first + i + 1, m_fmtString);
            state = ScanState::Code;
            break;
        case OpenSq:
            tokenStart = first + i;
            state = ScanState::SqString;
            break;
        case CloseSq:
            // A backslash-quote followed by another quote does not end the string.
            if (text[i - 1] == '\\' && text[i + 1] == '\'') break;
            control.ApplyCharFormat(tokenStart, first + i + 1, m_fmtString);
            state = ScanState::Code;
            break;
        case OpenComment:
            tokenStart = first + i;
            state = ScanState::Comment;
            break;
        case CloseComment:
            // The CR itself keeps the base format.
            control.ApplyCharFormat(tokenStart, first + i, m_fmtComment);
            state = ScanState::Code;
            break;
        case KeywordStart:
            // A keyword begins only right after a delimiter (or at the start).
            if (i == 0 || delimiters[text[i - 1]]) {
                if (const KeywordEntry* keyword = MatchKeyword(buffer.get(), i)) {
                    control.ApplyCharFormat(first + i, first + i + keyword->length,
                                            keyword->format);
                    // Go on at the delimiter right after the keyword.
                    i += keyword->length - 1;
                    break;
                }
            }
            // None can begin inside the rest of this word: pass over it up to a delimiter or
            // an element with an action of its own (a quote opens a string even there).
            while (!delimiters[text[i + 1]] &&
                   (code[text[i + 1]] == ActionNone || code[text[i + 1]] == KeywordStart))
                ++i;
            break;
        default:
            break;
        }
    }

    switch (state) {
    case ScanState::DqString:
    case ScanState::SqString:
        control.ApplyCharFormat(tokenStart, first + i, m_fmtString);
        break;
    case ScanState::Comment:
        control.ApplyCharFormat(tokenStart, first + i, m_fmtComment);
        break;
    case ScanState::Code:
        break;
    }
}
