// The symbol table: labels, variables, equates, segments, groups, externals,
// structures and macros, looked up case-insensitively unless told otherwise.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quill::asm86 {

// Type codes as the TYPE operator gives them.
inline constexpr int kTypeNear = 0xFFFF;
inline constexpr int kTypeFar = 0xFFFE;

enum class SymKind : uint8_t {
    None,     // referenced but never defined
    Label,    // code label: NEAR or FAR, in a segment
    Variable, // data: a size, in a segment
    Number,   // EQU or = with a value (may be relative to a segment)
    Text,     // EQU or TEXTEQU standing for text
    Segment,
    Group,
    Extern,
    Struct,
    Field,
    Macro,
};

struct MacroDef {
    std::vector<std::string> params;
    std::vector<std::string> defaults;
    std::vector<bool> required;
    std::vector<std::string> body;
};

struct Symbol {
    std::string name; // as first written
    SymKind kind = SymKind::None;
    int segment = -1; // segment index for labels, variables, relative numbers
    int64_t value = 0;
    int type = 0;   // 1,2,4,6,8,10 for data, kTypeNear / kTypeFar for code
    int length = 1; // LENGTH operator
    int index = -1; // segment, group, extern or struct index by kind
    int definedPass = 0;
    bool redefinable = false;
    bool isPublic = false;
    int structType = -1; // variable declared with a structure type
    std::string text;    // Text equates
    std::shared_ptr<MacroDef> macro;
};

class SymbolTable {
public:
    explicit SymbolTable(bool caseSensitive = false) : caseSensitive_(caseSensitive) {}

    Symbol* find(std::string_view name) {
        auto it = map_.find(key(name));
        return it == map_.end() ? nullptr : &symbols_[it->second];
    }
    Symbol& get(std::string_view name) {
        std::string k = key(name);
        auto it = map_.find(k);
        if (it != map_.end()) return symbols_[it->second];
        symbols_.push_back(Symbol{});
        symbols_.back().name = std::string(name);
        map_.emplace(std::move(k), symbols_.size() - 1);
        return symbols_.back();
    }
    bool caseSensitive() const { return caseSensitive_; }
    std::string key(std::string_view name) const;
    // Name as written into the object file.
    std::string external(std::string_view name) const;

private:
    bool caseSensitive_;
    std::unordered_map<std::string, size_t> map_;
    std::deque<Symbol> symbols_;
};

} // namespace quill::asm86
