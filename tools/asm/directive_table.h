// The directives as data: one row per directive word with the forms it is written
// in, how the line reader treats it, and the handler that carries it out. The
// line dispatcher looks a word up once and calls the row's handler.
#pragma once

#include "lexer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill::asm86 {

class Assembler;
struct DirectiveRow;

// One directive line as the handler sees it.
struct DirCall {
    const DirectiveRow& row;
    const std::string& line;
    std::vector<Token>& t;
    size_t word;       // token index of the directive word; operands follow it
    const Token* name; // "name DIR ...": the name; null in the "DIR ..." form
    size_t operands() const { return word + 1; }
};

using DirHandler = void (*)(Assembler&, const DirCall&);

enum DirFlag : uint16_t {
    kLineForm = 1 << 0,  // "DIR operands": the word starts the statement
    kNamedForm = 1 << 1, // "name DIR operands"
    kNeedsName = 1 << 2, // as the first word it is an error: "DIR needs a name"
    // Conditional assembly: seen on every line, even in a branch that is skipped,
    // before anything else on the line.
    kConditional = 1 << 3,
    // Macro and repeat bodies: in a form it is handled in, the word opens a block whose
    // lines are collected up to the matching closing word instead of being assembled.
    kOpensBlock = 1 << 4,
    kClosesBlock = 1 << 5, // as the first or second word
    // Where it is allowed: kNeedsSegment emits into the open segment or structure and
    // reports a line outside both; kNotInStructure is refused inside a STRUC with the
    // row's refusal message.
    kNeedsSegment = 1 << 6,
    kNotInStructure = 1 << 7,
};

struct DirectiveRow {
    std::string_view name; // upper case
    uint16_t flags = 0;
    DirHandler handler = nullptr;
    int arg = 0;                   // the handler's parameter: a data unit, a CPU, a block kind
    std::string_view refusal = {}; // with kNotInStructure
};

} // namespace quill::asm86
