#pragma once
// A small JSON value for the debug adapter's messages: null, booleans, numbers, strings,
// arrays and objects (keys kept in the order they were added), with a parser and a
// writer. Strings are UTF-8; "\uXXXX" escapes (with surrogate pairs) are decoded.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbg {

class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<std::string, Json>;

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool value) : m_type(Type::Bool), m_bool(value) {}
    Json(int value) : m_type(Type::Number), m_number(value) {}
    Json(long value) : m_type(Type::Number), m_number(static_cast<double>(value)) {}
    Json(long long value) : m_type(Type::Number), m_number(static_cast<double>(value)) {}
    Json(unsigned value) : m_type(Type::Number), m_number(value) {}
    Json(double value) : m_type(Type::Number), m_number(value) {}
    Json(const char* value) : m_type(Type::String), m_string(value) {}
    Json(std::string value) : m_type(Type::String), m_string(std::move(value)) {}
    Json(std::string_view value) : m_type(Type::String), m_string(value) {}

    static Json Array() {
        Json j;
        j.m_type = Type::Array;
        return j;
    }
    static Json Object() {
        Json j;
        j.m_type = Type::Object;
        return j;
    }

    Type type() const { return m_type; }
    bool IsNull() const { return m_type == Type::Null; }
    bool IsBool() const { return m_type == Type::Bool; }
    bool IsNumber() const { return m_type == Type::Number; }
    bool IsString() const { return m_type == Type::String; }
    bool IsArray() const { return m_type == Type::Array; }
    bool IsObject() const { return m_type == Type::Object; }

    // The value, or the fallback when it is of another type.
    bool Bool(bool fallback = false) const { return IsBool() ? m_bool : fallback; }
    double Number(double fallback = 0) const { return IsNumber() ? m_number : fallback; }
    long long Int(long long fallback = 0) const {
        return IsNumber() ? static_cast<long long>(m_number) : fallback;
    }
    const std::string& String() const;
    std::string StringOr(std::string_view fallback) const {
        return IsString() ? m_string : std::string(fallback);
    }

    // Arrays.
    std::size_t Size() const {
        return IsArray() ? m_items.size() : IsObject() ? m_members.size() : 0;
    }
    const Json& operator[](std::size_t index) const;
    const std::vector<Json>& Items() const { return m_items; }
    Json& Push(Json value); // turns a null into an array

    // Objects: a missing member reads as null; Set replaces or appends.
    const Json& operator[](std::string_view key) const;
    const Json* Find(std::string_view key) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    Json& Set(std::string_view key, Json value); // turns a null into an object; returns *this
    const std::vector<Member>& Members() const { return m_members; }

    std::string Dump() const;
    // Nothing (not a Json) when the text is not one whole JSON value.
    static std::optional<Json> Parse(std::string_view text);

    bool operator==(const Json& other) const;

private:
    void DumpTo(std::string& out) const;

    Type m_type = Type::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<Json> m_items;
    std::vector<Member> m_members;
};

// "\"...\"" with the escapes JSON needs.
void AppendQuoted(std::string& out, std::string_view text);

} // namespace dbg
