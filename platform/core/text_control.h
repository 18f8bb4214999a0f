#pragma once
// What the colouring scan needs of an editor widget: the text length, the text of a range
// and applying a character format to a range. Positions are editor positions counted from
// 0, one byte of text per position (UTF-8 text: each byte of a multi-byte character is a
// position of its own), a line break being a single CR. Ranges run from start up to end,
// end exclusive; an end of -1 or beyond the text stands for the end of the text.
//
// The editor view implements this over QScintilla (one adapter in the editor layer):
//   GetTextLength   SCI_GETLENGTH (the document's byte count)
//   GetTextRange    SCI_GETTEXTRANGE into the caller's buffer
//   ApplyCharFormat a style for the record (looked up or created from its fields, honouring
//                   dwMask: attributes left out of the mask keep the range's current ones),
//                   then SCI_STARTSTYLING / SCI_SETSTYLING over the range. This neither moves
//                   the user's selection nor scrolls, records no undo step and raises no
//                   change notification.

#include "platform/core/charformat.h"

#include <cstdint>

class ITextControl {
public:
    virtual ~ITextControl() = default;

    // A count not smaller than the number of elements a whole-text GetTextRange delivers.
    virtual std::int32_t GetTextLength() const = 0;

    // Copies the text of positions start up to end (end -1 or beyond the text: up to the end
    // of the text) into buffer, at most capacity - 1 bytes, and writes a NUL after them.
    // Returns the number of bytes copied, without the NUL. capacity is at least 1.
    virtual std::int32_t GetTextRange(std::int32_t start, std::int32_t end, char* buffer,
                                      std::int32_t capacity) const = 0;

    // Gives positions start up to end the attributes that format.dwMask names and leaves all
    // others as they are. An empty range changes nothing.
    virtual void ApplyCharFormat(std::int32_t start, std::int32_t end,
                                 const CHARFORMAT& format) = 0;
};
