/*
 * Plain byte-wise text helpers without shared state: the build sequence derives its object and
 * program names with them and tests the compile's output for errors. Letter case is handled for
 * ASCII only, so the bytes of other characters in a path pass through unchanged.
 */
#include "build/core/build_text.h"

#include <algorithm>

namespace build {

PathParts SplitPath(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {{}, std::string(path)};
    return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    if (from.empty()) return std::string(text);
    std::size_t at = 0;
    for (;;) {
        const auto found = text.find(from, at);
        if (found == std::string_view::npos) break;
        result.append(text.substr(at, found - at));
        result.append(to);
        // Searching resumes in the source text behind the match, so inserted text is never scanned
        // again; otherwise turning "\n" into "\r\n" would not end.
        at = found + from.size();
    }
    result.append(text.substr(at));
    return result;
}

namespace {
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsLowerLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}
} // namespace

std::string ReplaceExtension(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    if (from.empty()) return std::string(text);
    std::size_t at = 0;
    // Adding on the left avoids the unsigned wrap that text.size() - from.size() would give for a
    // text shorter than `from`.
    for (std::size_t i = 0; i + from.size() <= text.size();) {
        const std::string_view found = text.substr(i, from.size());
        if (!SameIgnoringCase(found, from)) {
            ++i;
            continue;
        }
        // The dot and digits don't count against capitals: ".ASM" has no lower-case letter and
        // gives ".OBJ", while ".Asm" has two and gives ".obj".
        const bool capitals = std::none_of(found.begin(), found.end(), IsLowerLetter);
        result.append(text.substr(at, i - at));
        for (const char c : to) result.push_back(capitals ? Upper(c) : c);
        i += from.size();
        // `at` marks the first character not yet copied; the tail from there is appended after the
        // loop.
        at = i;
    }
    result.append(text.substr(at));
    return result;
}

bool ContainsErrorMarker(std::string_view text) {
    return text.find(kErrorMarker) != std::string_view::npos;
}

std::string ExpandLineFeeds(std::string_view text) {
    return ReplaceAll(text, "\n", "\r\n");
}

} // namespace build
