#pragma once
// The breakpoints of every source file in the settings store: section "Breakpoints", keys
// "File1" … "File30", the file written last first (see debugger/core/breakpoint_list.h).

#include <QString>
#include <vector>

class IProfileStore;

std::vector<int> LoadBreakpoints(IProfileStore& store, const QString& path);
void SaveBreakpoints(IProfileStore& store, const QString& path, const std::vector<int>& lines);

inline constexpr const char* kBreakpointSection = "Breakpoints";
