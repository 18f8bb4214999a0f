#include "lexer.h"

namespace quill::asm86 {

bool isIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@' || c == '$' ||
           c == '?';
}

bool isIdentChar(char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

static bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void tokenize(std::string_view line, std::vector<Token>& out) {
    out.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\x1a') {
            ++i;
            continue;
        }
        if (c == ';') break;
        Token t;
        t.pos = i;
        // A leading dot makes a directive name (.model) or a field name (x.field).
        bool dotName = c == '.' && i + 1 < n && isIdentChar(line[i + 1]);
        if (isIdentStart(c) || dotName) {
            size_t j = i + 1;
            while (j < n && isIdentChar(line[j])) ++j;
            t.kind = Tok::Ident;
            t.text = line.substr(i, j - i);
            i = j;
        } else if (isDigit(c)) {
            size_t j = i + 1;
            while (j < n && (isIdentChar(line[j]) || line[j] == '.')) ++j;
            t.kind = Tok::Number;
            t.text = line.substr(i, j - i);
            i = j;
        } else if (c == '\'' || c == '"') {
            size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (line[j] == c) {
                    if (j + 1 < n && line[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++j;
            }
            t.kind = Tok::String;
            t.text = line.substr(i + 1, j - i - 1);
            t.unterminated = !closed;
            i = closed ? j + 1 : n;
            // remember which quote so unquote can undo doubling
            t.pos = i - (closed ? 1 : 0) - t.text.size() - 1;
        } else {
            t.kind = Tok::Punct;
            t.text = line.substr(i, 1);
            ++i;
        }
        out.push_back(t);
    }
    Token end;
    end.pos = n;
    out.push_back(end);
}

std::string unquote(const Token& t) {
    std::string s;
    s.reserve(t.text.size());
    for (size_t i = 0; i < t.text.size(); ++i) {
        char c = t.text[i];
        s += c;
        if ((c == '\'' || c == '"') && i + 1 < t.text.size() && t.text[i + 1] == c) ++i;
    }
    return s;
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

} // namespace quill::asm86
