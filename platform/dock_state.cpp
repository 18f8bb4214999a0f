/*
 * Writes bar and docking-site records to the settings store and reads them back field by field.
 * SaveState puts the record count in a summary section and record i in its own numbered section;
 * LoadState reads that count first and then visits the same sections, so both must agree on key
 * names and numbering. Find and CanRestoreDockState look only at records in memory, which lets a
 * caller judge a loaded layout before applying it.
 */
#include "platform/dock_state.h"

#include "platform/profile_store.h"

namespace {
QString SummarySection(const QString& profile) {
    return profile + QStringLiteral("-Summary");
}
QString BarSection(const QString& profile, int index) {
    return QStringLiteral("%1-Bar%2").arg(profile).arg(index);
}
} // namespace

void CDockState::LoadState(IProfileStore& store, const QString& profile) {
    // Loading replaces the records held before; with no stored count the state ends up empty.
    m_arrBarInfo.clear();
    const int count =
        static_cast<int>(store.GetProfileInt(SummarySection(profile), QStringLiteral("Bars"), 0));
    // The cap bounds the work when the stored count is absurdly large; a negative count reads
    // nothing.
    for (int i = 0; i < count && i < 256; ++i) {
        const QString section = BarSection(profile, i);
        auto readInt = [&](const char* key, int defaultValue) {
            return static_cast<int>(store.GetProfileInt(section, QLatin1String(key), defaultValue));
        };
        CControlBarInfo info;
        info.m_nBarID = static_cast<unsigned>(readInt("BarID", 0));
        info.m_bVisible = readInt("Visible", 1) != 0;
        info.m_bFloating = readInt("Floating", 0) != 0;
        info.m_bHorz = readInt("Horz", 1) != 0;
        info.m_bDockBar = readInt("DockBar", 0) != 0;
        info.m_nMRUDockID = static_cast<unsigned>(readInt("MRUDockID", 0));
        info.m_ptMRUFloatPos = QPoint(readInt("MRUFloatXPos", 0), readInt("MRUFloatYPos", 0));
        const int bars = readInt("Bars", 0);
        for (int b = 0; b < bars && b < 256; ++b)
            info.m_arrBarID.push_back(
                store.GetProfileInt(section, QStringLiteral("Bar#%1").arg(b), 0));
        m_arrBarInfo.push_back(std::move(info));
    }
}

void CDockState::SaveState(IProfileStore& store, const QString& profile) const {
    store.WriteProfileInt(SummarySection(profile), QStringLiteral("Bars"),
                          static_cast<int>(m_arrBarInfo.size()));
    for (int i = 0; i < static_cast<int>(m_arrBarInfo.size()); ++i) {
        const CControlBarInfo& info = m_arrBarInfo[i];
        const QString section = BarSection(profile, i);
        // Clearing the section first drops Bar# entries left over from a longer list saved
        // earlier.
        store.DeleteProfileSection(section);
        auto write = [&](const char* key, int value) {
            store.WriteProfileInt(section, QLatin1String(key), value);
        };
        write("BarID", static_cast<int>(info.m_nBarID));
        write("Visible", info.m_bVisible ? 1 : 0);
        write("Floating", info.m_bFloating ? 1 : 0);
        write("Horz", info.m_bHorz ? 1 : 0);
        write("DockBar", info.m_bDockBar ? 1 : 0);
        write("MRUDockID", static_cast<int>(info.m_nMRUDockID));
        write("MRUFloatXPos", info.m_ptMRUFloatPos.x());
        write("MRUFloatYPos", info.m_ptMRUFloatPos.y());
        write("Bars", static_cast<int>(info.m_arrBarID.size()));
        for (int b = 0; b < static_cast<int>(info.m_arrBarID.size()); ++b)
            store.WriteProfileInt(section, QStringLiteral("Bar#%1").arg(b),
                                  static_cast<int>(info.m_arrBarID[b]));
    }
}

const CControlBarInfo* CDockState::Find(unsigned barId) const {
    // A site record keeps the site's ID in the same field, so it is skipped. The result points
    // into m_arrBarInfo and holds only until that vector changes.
    for (const auto& info : m_arrBarInfo)
        if (!info.m_bDockBar && info.m_nBarID == barId) return &info;
    return nullptr;
}

bool CanRestoreDockState(const CDockState& state, const std::function<bool(unsigned)>& hasBar) {
    for (const CControlBarInfo& info : state.m_arrBarInfo) {
        for (unsigned entry : info.m_arrBarID) {
            if (entry == 0) continue;
            // A place-holder such as 0x1E81B is checked as bar 0xE81B; 0xE81B itself is checked
            // unchanged.
            const unsigned id = entry > 0xFFFF ? (entry & 0xFFFF) : entry;
            if (!hasBar(id)) return false;
        }
        // A site record that is not marked floating is checked here too, so hasBar must also
        // accept the IDs of docking sites.
        if (!info.m_bFloating && !hasBar(info.m_nBarID)) return false;
    }
    return true;
}
