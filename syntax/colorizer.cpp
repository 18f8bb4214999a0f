#include "syntax/colorizer.h"

#include "syntax/keyword_lists.h"

#include <cstring>

namespace {

std::unique_ptr<unsigned char[]> MakeTable() {
    return std::make_unique<unsigned char[]>(CAsmColorizer::kTableSize); // zero-filled
}

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// Ascending byte order, unsigned and case-sensitive; a prefix sorts first.
int CompareNames(const char* a, const char* b) {
    return std::strcmp(a, b); // strcmp compares as unsigned char
}

} // namespace

CAsmColorizer::CAsmColorizer() {
    m_fmtBase.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_OFFSET | CFM_CHARSET | CFM_BOLD |
                       CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    m_fmtBase.dwEffects = 0;
    m_fmtBase.yHeight = 180;
    m_fmtBase.yOffset = 0;
    m_fmtBase.crTextColor = RGB(0, 0, 0);
    m_fmtBase.bCharSet = ANSI_CHARSET;
    m_fmtBase.bPitchAndFamily = 0x31;
    m_fmtBase.SetFaceName("Tahoma");

    m_fmtComment = m_fmtBase;
    m_fmtComment.dwMask = CFM_COLOR;
    m_fmtComment.crTextColor = RGB(0, 170, 0);

    m_fmtString = m_fmtBase;
    m_fmtString.dwMask = CFM_COLOR;
    m_fmtString.crTextColor = RGB(157, 63, 43);

    m_pCodeTable = MakeTable();
    m_pDqTable = MakeTable();
    m_pSqTable = MakeTable();
    m_pCommentTable = MakeTable();
    m_pDelimTable = MakeTable();

    m_pCodeTable['"'] = OpenDq;
    m_pCodeTable['\''] = OpenSq;
    m_pCodeTable[';'] = OpenComment;
    m_pDqTable['"'] = CloseDq;
    m_pSqTable['\''] = CloseSq;
    m_pCommentTable['\r'] = CloseComment;

    for (unsigned char delimiter :
         {0x00, 0x09, 0x0A, 0x0D, 0x20, 0x28, 0x29, 0x2A, 0x3B, 0x5B, 0x5D, 0x7B, 0x7D})
        m_pDelimTable[delimiter] = 1;

    m_pKeywords = nullptr;
    BuildKeywordSets();
}

CAsmColorizer::~CAsmColorizer() {
    FreeKeywords();
    // The tables go with the members, after the list.
}

void CAsmColorizer::BuildKeywordSets() {
    auto lowerCased = [](const char* list) {
        const std::size_t size = std::strlen(list) + 1;
        auto copy = std::make_unique<char[]>(size);
        for (std::size_t k = 0; k < size; ++k) {
            const char c = list[k];
            copy[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return copy;
    };
    AddKeywordList(kDirectiveList, kDirectiveColor);
    AddKeywordList(lowerCased(kDirectiveList).get(), kDirectiveColor);
    AddKeywordList(kInstructionList, kInstructionColor);
    AddKeywordList(lowerCased(kInstructionList).get(), kInstructionColor);
}

void CAsmColorizer::AddKeywordList(const char* list, COLORREF color) {
    const std::size_t size = std::strlen(list) + 1;
    auto scratch = std::make_unique<char[]>(size);
    std::memcpy(scratch.get(), list, size);

    CHARFORMAT format = m_fmtBase;
    format.crTextColor = color;

    char* piece = scratch.get();
    for (char* p = scratch.get();; ++p) {
        if (*p != ',' && *p != '\0') continue;
        const bool atEnd = *p == '\0';
        *p = '\0';
        if (*piece != '\0') InsertKeyword(piece, format);
        if (atEnd) break;
        piece = p + 1;
    }
}

void CAsmColorizer::InsertKeyword(const char* keyword, const CHARFORMAT& format) {
    if (keyword == nullptr || keyword[0] == '\0') return; // an empty name could never match
    auto record = std::make_unique<KeywordEntry>();
    const std::size_t length = std::strlen(keyword);
    record->name = std::make_unique<char[]>(length + 1);
    std::memcpy(record->name.get(), keyword, length + 1);
    record->length = static_cast<std::int32_t>(length);
    record->format = format;

    m_pCodeTable[Byte(keyword[0])] = KeywordStart;

    // link points at the head or at a predecessor's next: the slot the record goes into.
    std::unique_ptr<KeywordEntry>* link = &m_pKeywords;
    while (*link && CompareNames((*link)->name.get(), record->name.get()) < 0)
        link = &(*link)->next;

    // The record leads its first byte's run unless a smaller name with that byte precedes it.
    const KeywordEntry*& leader = m_firstByByte[Byte(keyword[0])];
    if (leader == nullptr || CompareNames(record->name.get(), leader->name.get()) <= 0)
        leader = record.get();

    if (*link && CompareNames((*link)->name.get(), record->name.get()) == 0) {
        record->next = std::move((*link)->next);
        *link = std::move(record); // releases the old record and its name
    } else {
        record->next = std::move(*link);
        *link = std::move(record);
    }
}

void CAsmColorizer::FreeKeywords() {
    while (m_pKeywords) {
        m_pCodeTable[Byte(m_pKeywords->name[0])] = ActionNone;
        m_firstByByte[Byte(m_pKeywords->name[0])] = nullptr;
        m_pKeywords = std::move(m_pKeywords->next);
    }
}

const KeywordEntry* CAsmColorizer::MatchKeyword(const char* text, std::int32_t index) const {
    if (text == nullptr || index < 0) return nullptr;
    const unsigned char* element = reinterpret_cast<const unsigned char*>(text) + index;
    if (element[0] == '\0') return nullptr; // the end of the text starts no keyword
    // The delimiter before the element is the same test for every record: made once.
    if (index > 0 && !m_pDelimTable[element[-1]]) return nullptr;

    // The word at the element runs up to the next delimiter (the NUL is one). A name shorter
    // than the word cannot match: the byte after it still lies inside the word.
    std::int32_t word = 1;
    while (!m_pDelimTable[element[word]]) ++word;

    // The list is sorted, so the records that begin with this byte stand together; every
    // record before them begins with a smaller byte and every one after with a greater.
    for (const KeywordEntry* record = m_firstByByte[element[0]];
         record && Byte(record->name[0]) == element[0]; record = record->next.get()) {
        if (record->length < word) continue;
        std::int32_t k = 1;
        while (k < record->length && Byte(record->name[k]) == element[k]) ++k;
        if (k == record->length && m_pDelimTable[element[record->length]]) return record;
    }
    return nullptr;
}
