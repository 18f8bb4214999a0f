#include "debugger/core/json.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dbg {

namespace {

const Json kNull;
const std::string kEmpty;

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<Json> Whole() {
        std::optional<Json> value = Value(0);
        Blanks();
        if (!value || m_at != m_text.size()) return std::nullopt;
        return value;
    }

private:
    static constexpr int kMaxDepth = 200;

    void Blanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool Eat(char c) {
        Blanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word) return false;
        m_at += word.size();
        return true;
    }

    std::optional<Json> Value(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        Blanks();
        if (m_at >= m_text.size()) return std::nullopt;
        const char c = m_text[m_at];
        if (c == '{') return ObjectValue(depth);
        if (c == '[') return ArrayValue(depth);
        if (c == '"') {
            std::string s;
            if (!StringValue(s)) return std::nullopt;
            return Json(std::move(s));
        }
        if (Word("true")) return Json(true);
        if (Word("false")) return Json(false);
        if (Word("null")) return Json();
        return NumberValue();
    }

    std::optional<Json> ObjectValue(int depth) {
        ++m_at;
        Json object = Json::Object();
        if (Eat('}')) return object;
        do {
            Blanks();
            std::string key;
            if (m_at >= m_text.size() || m_text[m_at] != '"' || !StringValue(key))
                return std::nullopt;
            if (!Eat(':')) return std::nullopt;
            std::optional<Json> value = Value(depth + 1);
            if (!value) return std::nullopt;
            object.Set(key, std::move(*value));
        } while (Eat(','));
        if (!Eat('}')) return std::nullopt;
        return object;
    }

    std::optional<Json> ArrayValue(int depth) {
        ++m_at;
        Json array = Json::Array();
        if (Eat(']')) return array;
        do {
            std::optional<Json> value = Value(depth + 1);
            if (!value) return std::nullopt;
            array.Push(std::move(*value));
        } while (Eat(','));
        if (!Eat(']')) return std::nullopt;
        return array;
    }

    std::optional<Json> NumberValue() {
        const std::size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
        while (m_at < m_text.size() &&
               (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.' ||
                m_text[m_at] == 'e' || m_text[m_at] == 'E' || m_text[m_at] == '+' ||
                m_text[m_at] == '-'))
            ++m_at;
        if (m_at == start) return std::nullopt;
        const std::string number(m_text.substr(start, m_at - start));
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size()) return std::nullopt;
        return Json(value);
    }

    bool Hex4(unsigned& value) {
        if (m_at + 4 > m_text.size()) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool StringValue(std::string& out) {
        ++m_at; // the opening quote
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) return false;
            const char e = m_text[m_at++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (!Hex4(code)) return false;
                if (code >= 0xD800 && code < 0xDC00 && m_text.substr(m_at, 2) == "\\u") {
                    m_at += 2;
                    unsigned low = 0;
                    if (!Hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

const std::string& Json::String() const {
    return IsString() ? m_string : kEmpty;
}

const Json& Json::operator[](std::size_t index) const {
    return IsArray() && index < m_items.size() ? m_items[index] : kNull;
}

Json& Json::Push(Json value) {
    if (IsNull()) m_type = Type::Array;
    m_items.push_back(std::move(value));
    return m_items.back();
}

const Json* Json::Find(std::string_view key) const {
    if (!IsObject()) return nullptr;
    for (const Member& member : m_members)
        if (member.first == key) return &member.second;
    return nullptr;
}

const Json& Json::operator[](std::string_view key) const {
    const Json* found = Find(key);
    return found ? *found : kNull;
}

Json& Json::Set(std::string_view key, Json value) {
    if (IsNull()) m_type = Type::Object;
    for (Member& member : m_members)
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    m_members.emplace_back(std::string(key), std::move(value));
    return *this;
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void Json::DumpTo(std::string& out) const {
    switch (m_type) {
    case Type::Null:
        out += "null";
        break;
    case Type::Bool:
        out += m_bool ? "true" : "false";
        break;
    case Type::Number: {
        char buffer[32];
        if (std::isfinite(m_number) && m_number == std::floor(m_number) &&
            std::fabs(m_number) < 1e15)
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(m_number));
        else if (std::isfinite(m_number))
            std::snprintf(buffer, sizeof buffer, "%.17g", m_number);
        else
            std::snprintf(buffer, sizeof buffer, "null");
        out += buffer;
        break;
    }
    case Type::String:
        AppendQuoted(out, m_string);
        break;
    case Type::Array:
        out += '[';
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (i) out += ',';
            m_items[i].DumpTo(out);
        }
        out += ']';
        break;
    case Type::Object:
        out += '{';
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            if (i) out += ',';
            AppendQuoted(out, m_members[i].first);
            out += ':';
            m_members[i].second.DumpTo(out);
        }
        out += '}';
        break;
    }
}

std::string Json::Dump() const {
    std::string out;
    DumpTo(out);
    return out;
}

std::optional<Json> Json::Parse(std::string_view text) {
    return Parser(text).Whole();
}

bool Json::operator==(const Json& other) const {
    if (m_type != other.m_type) return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Number:
        return m_number == other.m_number;
    case Type::String:
        return m_string == other.m_string;
    case Type::Array:
        return m_items == other.m_items;
    case Type::Object:
        return m_members == other.m_members;
    }
    return false;
}

} // namespace dbg
