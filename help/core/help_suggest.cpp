#include "help/core/help_suggest.h"

#include <algorithm>
#include <tuple>

namespace help {

std::size_t EditDistance(std::string_view a, std::string_view b) {
    const std::string x = Upper(a), y = Upper(b);
    const std::size_t n = x.size(), m = y.size();
    // Rows i-2, i-1 and i of the table of distances between prefixes.
    std::vector<std::size_t> before(m + 1), last(m + 1), row(m + 1);
    for (std::size_t j = 0; j <= m; ++j) last[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t replace = last[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        before.swap(last);
        last.swap(row);
    }
    return last[m];
}

std::vector<std::string> ClosestKeys(const Library& library, std::string_view word,
                                     std::size_t count) {
    const std::string wanted = Upper(word);
    if (wanted.empty()) return {};
    const std::size_t limit = wanted.size() / 3 + 1;
    // (distance, not the same first letter, key)
    std::vector<std::tuple<std::size_t, bool, std::string>> near;
    for (const Page& page : library.Pages())
        for (const std::string& key : page.keys) {
            if (key.find(' ') != std::string::npos || key == wanted) continue;
            const std::size_t d = EditDistance(wanted, key);
            if (d <= limit) near.emplace_back(d, key.front() != wanted.front(), key);
        }
    std::sort(near.begin(), near.end());
    std::vector<std::string> keys;
    for (const auto& [d, otherStart, key] : near) {
        if (keys.size() == count) break;
        keys.push_back(key);
    }
    return keys;
}

} // namespace help
