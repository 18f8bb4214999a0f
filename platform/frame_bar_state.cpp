// The frame's docking layout: which bar sits in which docking site, which float, which
// are hidden.
#include "platform/dock_state.h"
#include "platform/frame_wnd.h"
#include "platform/profile_store.h"
#include "platform/standard_ids.h"

#include <QDockWidget>
#include <QToolBar>
#include <algorithm>

using namespace afx_ids;

namespace {
// Ties a docking site's stored ID to the two Qt area values, since dock widgets and toolbars use
// separate enums for the same edge.
struct Site {
    unsigned id;
    Qt::DockWidgetArea dockArea;
    Qt::ToolBarArea toolBarArea;
};
// The lookups below return pointers into this table, so two sites can be compared by address. Its
// order is also the order of the site records in GetDockState.
constexpr Site kSites[] = {
    {AFX_IDW_DOCKBAR_TOP, Qt::TopDockWidgetArea, Qt::TopToolBarArea},
    {AFX_IDW_DOCKBAR_BOTTOM, Qt::BottomDockWidgetArea, Qt::BottomToolBarArea},
    {AFX_IDW_DOCKBAR_LEFT, Qt::LeftDockWidgetArea, Qt::LeftToolBarArea},
    {AFX_IDW_DOCKBAR_RIGHT, Qt::RightDockWidgetArea, Qt::RightToolBarArea},
};

// Null for an area that is not one of the four edges, which callers take as not docked.
const Site* SiteOfDockArea(Qt::DockWidgetArea area) {
    for (const Site& site : kSites)
        if (site.dockArea == area) return &site;
    return nullptr;
}
const Site* SiteOfToolBarArea(Qt::ToolBarArea area) {
    for (const Site& site : kSites)
        if (site.toolBarArea == area) return &site;
    return nullptr;
}
const Site* SiteOfId(unsigned id) {
    for (const Site& site : kSites)
        if (site.id == id) return &site;
    return nullptr;
}
} // namespace

// Site IDs count as known because GetDockState emits a record for each site, and
// CanRestoreDockState checks the own ID of any record not marked floating. A test for bars alone
// would reject those layouts.
bool CFrameWnd::HasBarOrDockSite(unsigned id) const {
    return GetControlBar(id) != nullptr || SiteOfId(id) != nullptr;
}

// Works in two steps: the first loop records each bar and notes the position of those in a site,
// the second turns these notes into one ordered list per site.
CDockState CFrameWnd::GetDockState() const {
    CDockState state;
    auto* self = const_cast<CFrameWnd*>(this);
    std::vector<std::pair<const Site*, std::pair<QPoint, unsigned>>> docked;
    for (const auto& [id, bar] : ControlBars()) {
        CControlBarInfo info;
        info.m_nBarID = id;
        info.m_bVisible = IsBarVisible(bar);
        const Site* site = nullptr;
        if (auto* dock = qobject_cast<QDockWidget*>(bar)) {
            info.m_bFloating = dock->isFloating();
            info.m_ptMRUFloatPos = dock->pos();
            if (!info.m_bFloating) site = SiteOfDockArea(self->dockWidgetArea(dock));
        } else if (auto* toolBar = qobject_cast<QToolBar*>(bar)) {
            site = SiteOfToolBarArea(self->toolBarArea(toolBar));
        }
        if (site) {
            info.m_nMRUDockID = site->id;
            // Orientation follows from the site: top and bottom are horizontal, left and right are
            // not. A bar without a site keeps the default of true.
            info.m_bHorz = site->id == AFX_IDW_DOCKBAR_TOP || site->id == AFX_IDW_DOCKBAR_BOTTOM;
            docked.push_back({site, {bar->pos(), id}});
        }
        state.m_arrBarInfo.push_back(info);
    }
    // A site with no bars still gets a record, with an empty list.
    for (const Site& site : kSites) {
        CControlBarInfo info;
        info.m_nBarID = site.id;
        info.m_bDockBar = true;
        std::vector<std::pair<QPoint, unsigned>> inSite;
        for (const auto& entry : docked)
            if (entry.first == &site) inSite.push_back(entry.second);
        // Orders by row, then from left to right: bars at (200,0), (0,30) and (0,0) come out as
        // (0,0), (200,0), (0,30).
        std::sort(inSite.begin(), inSite.end(), [](const auto& a, const auto& b) {
            return a.first.y() != b.first.y() ? a.first.y() < b.first.y()
                                              : a.first.x() < b.first.x();
        });
        for (const auto& entry : inSite) info.m_arrBarID.push_back(entry.second);
        state.m_arrBarInfo.push_back(info);
    }
    return state;
}

// Places each bar by its own m_nMRUDockID; site records are skipped. A bar that has no record
// stays as it is.
void CFrameWnd::SetDockState(const CDockState& state) {
    for (const CControlBarInfo& info : state.m_arrBarInfo) {
        if (info.m_bDockBar) continue;
        QWidget* bar = GetControlBar(info.m_nBarID);
        if (!bar) continue;
        // Null for 0 or an unknown ID; a bar that is not floating then stays where it is, and only
        // its visibility is applied.
        const Site* site = SiteOfId(info.m_nMRUDockID);
        if (auto* dock = qobject_cast<QDockWidget*>(bar)) {
            if (info.m_bFloating) {
                // Floated before the move, because a docked widget's position belongs to the main
                // window's layout.
                dock->setFloating(true);
                dock->move(info.m_ptMRUFloatPos);
            } else if (site) {
                dock->setFloating(false);
                addDockWidget(site->dockArea, dock);
            }
        } else if (auto* toolBar = qobject_cast<QToolBar*>(bar)) {
            if (site) addToolBar(site->toolBarArea, toolBar);
        }
        // Visibility comes after placement, so the saved flag has the last word over what docking
        // or floating did.
        ShowControlBar(bar, info.m_bVisible, false);
    }
}

void CFrameWnd::SaveBarState(const QString& profile) {
    // Without a store nothing is saved, and LoadBarState likewise leaves the layout alone.
    if (IProfileStore* store = ProfileStore()) GetDockState().SaveState(*store, profile);
}

void CFrameWnd::LoadBarState(const QString& profile) {
    IProfileStore* store = ProfileStore();
    if (!store) return;
    CDockState state;
    // A profile never saved loads as no records, so SetDockState then changes nothing.
    state.LoadState(*store, profile);
    SetDockState(state);
}
