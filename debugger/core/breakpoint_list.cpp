#include "debugger/core/breakpoint_list.h"

#include <algorithm>
#include <charconv>

namespace dbg {

std::vector<int> NormalLines(std::vector<int> lines) {
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](int line) { return line < 1; }),
                lines.end());
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

std::string EncodeBreakpointEntry(const BreakpointEntry& entry) {
    std::string text;
    for (const int line : entry.lines) {
        if (!text.empty()) text += ',';
        text += std::to_string(line);
    }
    return text + '|' + entry.path;
}

std::optional<BreakpointEntry> DecodeBreakpointEntry(const std::string& text) {
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos || bar + 1 >= text.size()) return std::nullopt;
    BreakpointEntry entry;
    entry.path = text.substr(bar + 1);
    std::size_t at = 0;
    while (at < bar) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos || end > bar) end = bar;
        int line = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + end, line);
        if (ec != std::errc() || ptr != text.data() + end) return std::nullopt;
        entry.lines.push_back(line);
        at = end + 1;
    }
    entry.lines = NormalLines(entry.lines);
    if (entry.lines.empty()) return std::nullopt;
    return entry;
}

std::vector<BreakpointEntry> WithLines(std::vector<BreakpointEntry> entries,
                                       const std::string& path, std::vector<int> lines) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const BreakpointEntry& e) { return e.path == path; }),
                  entries.end());
    lines = NormalLines(std::move(lines));
    if (!lines.empty()) entries.insert(entries.begin(), BreakpointEntry{path, std::move(lines)});
    if (entries.size() > static_cast<std::size_t>(kMaxBreakpointFiles))
        entries.resize(kMaxBreakpointFiles);
    return entries;
}

} // namespace dbg
