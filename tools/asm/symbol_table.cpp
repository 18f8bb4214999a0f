#include "symbol_table.h"

#include "lexer.h"

namespace quill::asm86 {

std::string SymbolTable::key(std::string_view name) const {
    return caseSensitive_ ? std::string(name) : asciiUpper(name);
}

std::string SymbolTable::external(std::string_view name) const {
    return caseSensitive_ ? std::string(name) : asciiUpper(name);
}

} // namespace quill::asm86
