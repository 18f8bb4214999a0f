#pragma once
// A small JSON reader for the recorded processor test cases.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quill::dosrun {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    double number = 0;
    bool boolean = false;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue, std::less<>> members;

    const JsonValue* find(std::string_view key) const {
        auto it = members.find(key);
        return it == members.end() ? nullptr : &it->second;
    }
};

// Parses `text`; returns false (with `error` set) on malformed input.
bool parseJson(std::string_view text, JsonValue& out, std::string& error);

} // namespace quill::dosrun
