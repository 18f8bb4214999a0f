#pragma once
// The frame's saved placement: section "Frame" with "Status", "Top", "Left", "Bottom" and
// "Right", the rectangle relative to the desktop's work area.

#include <QRect>
#include <QSize>
#include <optional>

class IProfileStore;

struct FramePlacement {
    int showCmd = 1; // 1 normal, 2 minimised, 3 maximised
    QRect rect;      // in screen coordinates
};

// Reads the five values in order; as soon as one is missing or -1 the whole placement is
// ignored (nullopt). Otherwise the rectangle is shifted by the work area's origin and its
// top-left clamped from above to screen size minus icon size (never from below). A
// rectangle without area is ignored too.
std::optional<FramePlacement> LoadFramePlacement(IProfileStore& store, const QRect& workArea,
                                                 const QSize& screenSize, const QSize& iconSize);

// Writes the show state and the normal rectangle, relative to the work area.
void SaveFramePlacement(IProfileStore& store, int showCmd, const QRect& normalRect,
                        const QRect& workArea);
