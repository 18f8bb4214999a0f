#include "debugger/breakpoint_store.h"

#include "debugger/core/breakpoint_list.h"
#include "platform/profile_store.h"

namespace {
QString Key(int index) {
    return QStringLiteral("File%1").arg(index + 1);
}

std::vector<dbg::BreakpointEntry> ReadAll(IProfileStore& store) {
    std::vector<dbg::BreakpointEntry> entries;
    const QString section = QString::fromLatin1(kBreakpointSection);
    for (int i = 0; i < dbg::kMaxBreakpointFiles; ++i) {
        const QString text = store.GetProfileString(section, Key(i));
        if (text.isEmpty()) continue;
        if (auto entry = dbg::DecodeBreakpointEntry(text.toStdString())) entries.push_back(*entry);
    }
    return entries;
}
} // namespace

std::vector<int> LoadBreakpoints(IProfileStore& store, const QString& path) {
    const std::string wanted = path.toStdString();
    for (const dbg::BreakpointEntry& entry : ReadAll(store))
        if (entry.path == wanted) return entry.lines;
    return {};
}

void SaveBreakpoints(IProfileStore& store, const QString& path, const std::vector<int>& lines) {
    if (path.isEmpty()) return;
    const std::vector<dbg::BreakpointEntry> before = ReadAll(store);
    const std::vector<dbg::BreakpointEntry> after =
        dbg::WithLines(before, path.toStdString(), lines);
    const QString section = QString::fromLatin1(kBreakpointSection);
    if (before.size() == after.size() && [&] {
            for (std::size_t i = 0; i < before.size(); ++i)
                if (before[i].path != after[i].path || before[i].lines != after[i].lines)
                    return false;
            return true;
        }())
        return;
    store.DeleteProfileSection(section);
    for (std::size_t i = 0; i < after.size(); ++i)
        store.WriteProfileString(section, Key(static_cast<int>(i)),
                                 QString::fromStdString(dbg::EncodeBreakpointEntry(after[i])));
}
