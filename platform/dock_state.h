#pragma once
// The docking layout of a frame's bars as records kept in the settings store: one record
// per bar and one per docking site (listing the bars docked in it), under sections formed
// from a profile name ("<profile>-Summary", "<profile>-Bar<n>").

#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

class IProfileStore;

struct CControlBarInfo {
    unsigned m_nBarID = 0;
    bool m_bVisible = true;
    bool m_bFloating = false;
    bool m_bHorz = true;
    bool m_bDockBar = false;   // a docking site rather than a bar
    unsigned m_nMRUDockID = 0; // the site a docked bar sits in
    QPoint m_ptMRUFloatPos;
    // Bars docked in a site, in order: 0 separates rows, a value above 0xFFFF marks a
    // place-holder for a bar that is currently elsewhere (its low 16 bits are the ID).
    std::vector<unsigned> m_arrBarID;
};

class CDockState {
public:
    std::vector<CControlBarInfo> m_arrBarInfo;

    void LoadState(IProfileStore& store, const QString& profile);
    void SaveState(IProfileStore& store, const QString& profile) const;
    const CControlBarInfo* Find(unsigned barId) const;
};

// False when the layout names a bar for which hasBar is false: in a site's list (row
// separators skipped, place-holders by their low 16 bits) or as a docked record's own ID.
bool CanRestoreDockState(const CDockState& state, const std::function<bool(unsigned)>& hasBar);
