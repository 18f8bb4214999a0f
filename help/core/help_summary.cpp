#include "help/core/help_summary.h"

#include <algorithm>
#include <string_view>

namespace help {

std::string FirstSentence(const Page& page) {
    std::string_view body = page.body;
    bool inExample = false;
    while (!body.empty()) {
        const std::size_t eol = body.find('\n');
        std::string_view line = body.substr(0, eol);
        body = eol == std::string_view::npos ? std::string_view() : body.substr(eol + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.starts_with("```")) {
            inExample = !inExample;
            continue;
        }
        if (inExample || line.empty() || line.starts_with("格式") || line.starts_with('#') ||
            line.starts_with('@'))
            continue;
        const std::string_view stop = "。";
        const std::size_t end = line.find(stop);
        return std::string(end == std::string_view::npos ? line
                                                         : line.substr(0, end + stop.size()));
    }
    return {};
}

std::vector<std::string> WordKeys(const Library& library) {
    std::vector<std::string> words;
    for (const Page& page : library.Pages())
        for (const std::string& key : page.keys) {
            const bool word =
                !key.empty() && key[0] >= 'A' && key[0] <= 'Z' &&
                std::all_of(key.begin(), key.end(), [](char c) {
                    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                });
            if (word) words.push_back(key);
        }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

} // namespace help
