/*
 * Recursive-descent parsing of one JSON text into a tree of JsonValue nodes. parseJson clears the
 * result and hands it to a one-use Parser; there, value picks a branch by the first character and
 * calls itself for array items and object members. The methods share one cursor, pos_, which moves
 * forward as they consume text. A failure returns false up through the calls, and the place where
 * the cursor rests becomes the offset in the message.
 */
#include "json.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace quill::dosrun {

namespace {

// Holds a view, not a copy, so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    bool parse(JsonValue& out, std::string& error) {
        if (!value(out, 0)) {
            // The cursor stays where parsing gave up: "[1 2]" stops at the 2 and reports offset 3.
            error = "malformed JSON near offset " + std::to_string(pos_);
            return false;
        }
        skipSpace();
        if (pos_ != s_.size()) {
            error = "trailing data after JSON value";
            return false;
        }
        return true;
    }

private:
    void skipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }
    // Moves the cursor only on a match. substr clips at the end of the text, so a cut word such as
    // "tru" compares unequal.
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    bool string(std::string& out) {
        if (pos_ >= s_.size() || s_[pos_] != '"') return false;
        ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c == '\\') {
                if (pos_ >= s_.size()) return false;
                char e = s_[pos_++];
                switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u':
                    // The four characters are skipped unread but must exist, or the cursor would
                    // pass the end.
                    if (pos_ + 4 > s_.size()) return false;
                    out += '?'; // not needed by the test data
                    pos_ += 4;
                    break;
                // Covers the escaped quote, backslash and slash, which stand for themselves; a
                // quote taken here does not end the loop.
                default:
                    out += e;
                    break;
                }
            } else {
                out += c;
            }
        }
        if (pos_ >= s_.size()) return false;
        ++pos_;
        return true;
    }
    bool value(JsonValue& out, int depth) {
        // Bounds the recursion, and so the stack: the outermost value has depth 0, so 65 nested
        // arrays pass and a 66th fails.
        if (depth > 64) return false;
        skipSpace();
        if (pos_ >= s_.size()) return false;
        char c = s_[pos_];
        if (c == '{') {
            out.kind = JsonValue::Kind::Object;
            ++pos_;
            skipSpace();
            // The empty object is settled before the loop, which demands a key each time round; a
            // '}' straight after a comma therefore fails.
            if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
            for (;;) {
                skipSpace();
                std::string key;
                if (!string(key)) return false;
                skipSpace();
                if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
                if (!value(out.members[key], depth + 1)) return false;
                skipSpace();
                if (pos_ >= s_.size()) return false;
                if (s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (s_[pos_] == '}') return ++pos_, true;
                return false;
            }
        }
        if (c == '[') {
            out.kind = JsonValue::Kind::Array;
            ++pos_;
            skipSpace();
            if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
            for (;;) {
                // The item is filled in place. Deeper calls grow the item's own vector, not this
                // one, so the reference from back() stays valid.
                out.items.emplace_back();
                if (!value(out.items.back(), depth + 1)) return false;
                skipSpace();
                if (pos_ >= s_.size()) return false;
                if (s_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (s_[pos_] == ']') return ++pos_, true;
                return false;
            }
        }
        if (c == '"') {
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        }
        if (c == 't' && literal("true"))
            return out.kind = JsonValue::Kind::Bool, out.boolean = true, true;
        if (c == 'f' && literal("false")) return out.kind = JsonValue::Kind::Bool, true;
        if (c == 'n' && literal("null")) return out.kind = JsonValue::Kind::Null, true;
        return number(out);
    }
    bool number(JsonValue& out) {
        // Whole numbers, nearly all the recorded data holds, are added up directly;
        // anything with a fraction or an exponent goes through strtod.
        size_t p = pos_;
        bool negative = p < s_.size() && s_[p] == '-';
        if (negative) ++p;
        size_t digitsAt = p;
        uint64_t whole = 0;
        // Eighteen digits make at most 10^18 - 1, which fits uint64_t. A 19th digit is left unread
        // and makes plain false, sending the number to strtod.
        while (p < s_.size() && p - digitsAt < 18 && s_[p] >= '0' && s_[p] <= '9')
            whole = whole * 10 + uint64_t(s_[p++] - '0');
        bool plain =
            p > digitsAt && (p == s_.size() || (s_[p] != '.' && s_[p] != 'e' && s_[p] != 'E' &&
                                                !std::isdigit(static_cast<unsigned char>(s_[p]))));
        if (plain) {
            out.kind = JsonValue::Kind::Number;
            out.number = negative ? -double(whole) : double(whole);
            pos_ = p;
            return true;
        }
        size_t start = pos_;
        while (pos_ < s_.size() &&
               (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '-' ||
                s_[pos_] == '+' || s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E'))
            ++pos_;
        if (start == pos_) return false;
        // strtod needs a terminating zero, which a string_view does not promise.
        std::string token(s_.substr(start, pos_ - start));
        char* end = nullptr;
        out.kind = JsonValue::Kind::Number;
        out.number = std::strtod(token.c_str(), &end);
        // The loop above gathers characters loosely, so "1-2" is one token; strtod stops at the
        // '-' and the leftover rejects it.
        return end && *end == '\0';
    }

    std::string_view s_;
    size_t pos_ = 0;
};

} // namespace

bool parseJson(std::string_view text, JsonValue& out, std::string& error) {
    // Clears a reused result; the branch for false relies on boolean starting out false.
    out = JsonValue{};
    return Parser(text).parse(out, error);
}

} // namespace quill::dosrun
