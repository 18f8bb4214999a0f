#pragma once
// The breakpoints kept across runs of the IDE: per source file the lines (from 1), as
// entries "File1", "File2" … of one settings section, the file written last first. Each
// entry's text is "<lines separated by commas>|<path>", so a path with any characters
// survives.

#include <optional>
#include <string>
#include <vector>

namespace dbg {

struct BreakpointEntry {
    std::string path;
    std::vector<int> lines; // from 1, ascending, no repeats
};

inline constexpr int kMaxBreakpointFiles = 30;

std::string EncodeBreakpointEntry(const BreakpointEntry& entry);
std::optional<BreakpointEntry> DecodeBreakpointEntry(const std::string& text);

// The entries after `path` got `lines` (none: its entry goes): its entry comes first,
// the others keep their order, and at most kMaxBreakpointFiles remain.
std::vector<BreakpointEntry> WithLines(std::vector<BreakpointEntry> entries,
                                       const std::string& path, std::vector<int> lines);

// Sorts and drops repeats and lines below 1.
std::vector<int> NormalLines(std::vector<int> lines);

} // namespace dbg
