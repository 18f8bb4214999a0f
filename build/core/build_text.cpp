#include "build/core/build_text.h"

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
        at = found + from.size();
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
