/*
 * Turns one line of assembler output into a line number, a file name and an editor movement. The
 * functions keep no state, and odd input yields a fallback value instead of a failure.
 */
#include "build/core/error_line.h"

#include "build/core/build_text.h"

#include <climits>

namespace build {

int AtoiLike(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Capped at 2147483648, the next digit gives at most 21474836489, which fits a long long
        // however many digits follow.
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1; // saturate, no overflow
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// In "**Error** hello.asm(12)" the "(" is at 19 and the ")" at 22, so two characters from 20 are
// read and the result is 11.
std::optional<int> MessageLine(std::string_view line) {
    line = line.substr(0, kMaxMessageLine);
    if (line.find(kErrorMarker) == std::string_view::npos &&
        line.find(kWarningMarker) == std::string_view::npos)
        return std::nullopt;
    const auto close = line.find(')');
    const auto open = line.find('(');
    // Without "(" the number text starts at the line's beginning; its length is the gap
    // between the two, empty when ")" is missing or comes first.
    const long long start = open == std::string_view::npos ? 0 : static_cast<long long>(open) + 1;
    const long long closeAt = close == std::string_view::npos ? -1 : static_cast<long long>(close);
    const long long openAt = open == std::string_view::npos ? -1 : static_cast<long long>(open);
    // A missing bracket counts as position -1. Without "(" the length equals the position of ")",
    // and without ")" it is negative, so the number stays empty and the result is -1.
    const long long length = closeAt - openAt - 1;
    std::string_view number;
    if (length > 0 && start < static_cast<long long>(line.size()))
        number = line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    const int value = AtoiLike(number);
    // Subtracting 1 from INT_MIN would overflow.
    return value == INT_MIN ? INT_MIN : value - 1;
}

std::string MessageFile(std::string_view line) {
    line = line.substr(0, kMaxMessageLine);
    const auto open = line.find('(');
    if (open == std::string_view::npos) return {};
    std::string_view before = line.substr(0, open);
    // The file follows the last marker before the "(".
    for (const std::string_view marker : {kErrorMarker, kWarningMarker, kFatalMarker}) {
        const auto at = before.rfind(marker);
        if (at != std::string_view::npos) before.remove_prefix(at + marker.size());
    }
    const auto first = before.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = before.find_last_not_of(" \t");
    return std::string(before.substr(first, last - first + 1));
}

NavigationRequest NavigationFor(int messageLine, int lineShift, int firstVisibleLine) {
    const long long target = static_cast<long long>(messageLine) - lineShift;
    auto clamp = [](long long v) {
        return static_cast<int>(v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v));
    };
    return {clamp(target - firstVisibleLine - 3), clamp(target), clamp(target + 1)};
}

} // namespace build
