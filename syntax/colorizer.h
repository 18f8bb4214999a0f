#pragma once
// The colouring engine for assembly source: one character-class table per scanner state,
// a delimiter table, the keyword list (instructions and directives, each with its own
// format) and the base, comment and string formats. ColorRange scans a range of an editor's
// text and applies a format to every keyword, comment and quoted string in it, after
// resetting the whole range to the base format.

#include "platform/core/charformat.h"
#include "platform/core/text_control.h"

#include <cstdint>
#include <memory>

// One keyword of the list, which is kept in ascending byte order of name.
struct KeywordEntry {
    std::unique_ptr<char[]> name; // NUL-terminated, case as inserted
    std::int32_t length = 0;      // bytes of name without the NUL
    CHARFORMAT format;            // applied to an occurrence of the keyword
    std::unique_ptr<KeywordEntry> next;
};

// Action numbers held by the class tables.
enum ScanAction : unsigned char {
    ActionNone = 0,
    OpenDq = 1,
    CloseDq = 2,
    OpenSq = 3,
    CloseSq = 4,
    OpenComment = 5,
    CloseComment = 6,
    KeywordStart = 8,
};

class CAsmColorizer {
public:
    static constexpr int kTableSize = 256;

    CAsmColorizer();
    virtual ~CAsmColorizer();
    CAsmColorizer(const CAsmColorizer&) = delete;
    CAsmColorizer& operator=(const CAsmColorizer&) = delete;

    // Colours positions start up to end (exclusive) of the control; 0 with -1 is the whole
    // text. The control's selection is not used.
    void ColorRange(std::int32_t start, std::int32_t end, ITextControl& control) const;

    // The keyword that stands at text[index] between two delimiters, or null. text is
    // NUL-terminated and index lies within it.
    const KeywordEntry* MatchKeyword(const char* text, std::int32_t index) const;

    // Read access for the adapter and for checks.
    const KeywordEntry* Keywords() const { return m_pKeywords.get(); }
    const unsigned char* CodeTable() const { return m_pCodeTable.get(); }
    const unsigned char* DqTable() const { return m_pDqTable.get(); }
    const unsigned char* SqTable() const { return m_pSqTable.get(); }
    const unsigned char* CommentTable() const { return m_pCommentTable.get(); }
    const unsigned char* DelimTable() const { return m_pDelimTable.get(); }
    const CHARFORMAT& CommentFormat() const { return m_fmtComment; }
    const CHARFORMAT& StringFormat() const { return m_fmtString; }

protected:
    // Building and releasing the keyword list; only construction and destruction use them.
    void BuildKeywordSets();
    void AddKeywordList(const char* list, COLORREF color);
    void InsertKeyword(const char* keyword, const CHARFORMAT& format);
    void FreeKeywords();

private:
    std::unique_ptr<unsigned char[]> m_pCodeTable;
    std::unique_ptr<unsigned char[]> m_pDqTable;
    std::unique_ptr<unsigned char[]> m_pSqTable;
    std::unique_ptr<unsigned char[]> m_pCommentTable;
    std::unique_ptr<unsigned char[]> m_pDelimTable;
    std::unique_ptr<KeywordEntry> m_pKeywords; // head; null while the list is empty
    // The first record of the list for each first byte, kept with the list: a lookup
    // starts there instead of passing every smaller record from the head.
    const KeywordEntry* m_firstByByte[kTableSize] = {};
    CHARFORMAT m_fmtComment;
    CHARFORMAT m_fmtString;

public:
    // Applied to a whole range before its tokens; the view writes its yHeight and
    // szFaceName from the editor font settings.
    CHARFORMAT m_fmtBase;
};
