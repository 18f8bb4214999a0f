#include "help/core/help_topic.h"

#include "help/core/help_pages.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace help {

namespace {

bool WordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '$' ||
           c == '?' || c == '.';
}

// The line without its comment, in upper case.
std::string Code(std::string_view line) {
    std::string code;
    bool quoted = false;
    char quote = 0;
    for (const char c : line) {
        if (quoted) {
            if (c == quote) quoted = false;
        } else if (c == '\'' || c == '"') {
            quoted = true;
            quote = c;
        } else if (c == ';') {
            break;
        }
        code += c;
    }
    return Upper(code);
}

std::vector<std::string> Tokens(const std::string& code) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : code) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else if (c == ':' && !token.empty()) {
            token.clear(); // a label
        } else {
            token += c;
        }
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

// A number as the assembler writes it: 21h, 0Ah, 33, 101b. Nothing for a name.
std::optional<int> Number(std::string_view text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return {};
    int base = 10;
    const char last = text.back();
    if (last == 'H') base = 16;
    if (last == 'B' && text.find_first_not_of("01") == text.size() - 1) base = 2;
    if (last == 'D' || last == 'H' || base == 2) text.remove_suffix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return {};
    return value;
}

// What one line leaves in AH, if it sets it: "mov ah, 9", "mov ax, 4C00h", "xor ah, ah".
std::optional<int> AhSetBy(const std::vector<std::string>& t) {
    if (t.size() != 3) return {};
    if (t[0] == "MOV" && t[1] == "AH") return Number(t[2]);
    if (t[0] == "MOV" && t[1] == "AX") {
        const auto value = Number(t[2]);
        if (value) return (*value >> 8) & 0xFF;
    }
    if ((t[0] == "XOR" || t[0] == "SUB") &&
        ((t[1] == "AH" && t[2] == "AH") || (t[1] == "AX" && t[2] == "AX")))
        return 0;
    return {};
}

// Whether a line writes AH in some other way, after which its value is not known here.
bool ChangesAh(const std::vector<std::string>& t) {
    if (t.size() < 2) return false;
    const std::string& target = t[1];
    return t[0] != "CMP" && t[0] != "TEST" && t[0] != "PUSH" &&
           (target == "AH" || target == "AX" || target == "EAX");
}

} // namespace

std::string TopicAt(const std::vector<std::string>& lines, std::size_t column) {
    if (lines.empty()) return {};
    const std::string& line = lines.back();
    std::size_t start = std::min(column, line.size());
    std::size_t end = start;
    while (start > 0 && WordChar(line[start - 1])) --start;
    while (end < line.size() && WordChar(line[end])) ++end;
    if (start == end) return {};
    const std::string word = Upper(std::string_view(line).substr(start, end - start));

    // An INT line: the caret on INT or on its number asks for the service.
    const std::vector<std::string> tokens = Tokens(Code(line));
    const bool intLine = tokens.size() == 2 && tokens[0] == "INT";
    if (!intLine || (word != "INT" && word != tokens[1])) return word;
    const auto vector = Number(tokens[1]);
    if (!vector || *vector > 0xFF) return word;
    if (*vector == 0x20) return ServiceKey(*vector);
    // The nearest line above that gives AH its value; another INT in between ends it.
    for (std::size_t i = 1; i <= kLinesSearchedForAh && i < lines.size(); ++i) {
        const std::vector<std::string> above = Tokens(Code(lines[lines.size() - 1 - i]));
        if (above.empty()) continue;
        if (const auto ah = AhSetBy(above)) return ServiceKey(*vector, *ah);
        if (above[0] == "INT" || ChangesAh(above)) break;
    }
    return ServiceKey(*vector);
}

} // namespace help
