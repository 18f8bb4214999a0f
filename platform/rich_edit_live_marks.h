#pragma once
// The marks of the check made while the user types: the same symbols and line tints as a
// compile's, in markers of their own, and a wavy underline under the line's text. They
// name lines of the text as it is now and move with its edits (Scintilla's markers and
// indicators do so); each keeps its message for the tooltip.

#include <QString>
#include <cstdint>
#include <vector>

class CRichEditCtrl;

struct LiveMark {
    std::int32_t line; // counted from 0, in the text as it is now
    bool error;        // false: a warning
    QString text;      // the message as the assembler wrote it
};

class CLiveMarks {
public:
    static constexpr int kErrorSymbol = 10;
    static constexpr int kWarningSymbol = 11;
    static constexpr int kErrorLine = 12;
    static constexpr int kWarningLine = 13;
    static constexpr int kSquiggle = 8; // the indicator: the first one for programs

    explicit CLiveMarks(CRichEditCtrl& edit) : m_edit(edit) {}

    void Set(const std::vector<LiveMark>& marks);
    void Clear() { Set({}); }
    bool Empty() const { return m_placed.empty(); }
    // Where the marks stand now (ascending lines), and the messages of a line joined.
    std::vector<std::int32_t> Lines() const;
    QString MessageAt(std::int32_t line) const;
    // 0 none, 1 warning, 2 error.
    int KindAt(std::int32_t line) const;
    // Whether the squiggle covers `pos`.
    bool UnderlinedAt(std::int32_t pos) const;

private:
    void Define();

    struct Placed {
        int handle; // of the symbol marker, which follows its line
        bool error;
        QString text;
    };
    CRichEditCtrl& m_edit;
    std::vector<Placed> m_placed;
    bool m_bDefined = false;
};
