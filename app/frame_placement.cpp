/*
 * Stores the frame's rectangle as edges relative to the work area and turns them back into screen
 * coordinates. Saving subtracts the work area's origin and loading adds the current one, so the
 * window keeps its place on the desktop when that origin moves.
 */
#include "app/frame_placement.h"

#include "platform/profile_store.h"

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("Frame");
// The default of -1 passed below, seen as an unsigned value.
constexpr unsigned kMissing = 0xFFFFFFFFu;
} // namespace

std::optional<FramePlacement> LoadFramePlacement(IProfileStore& store, const QRect& workArea,
                                                 const QSize& screenSize, const QSize& iconSize) {
    static const char* const kKeys[] = {"Status", "Top", "Left", "Bottom", "Right"};
    int values[5] = {};
    for (int i = 0; i < 5; ++i) {
        const unsigned value = store.GetProfileInt(kSection, QLatin1String(kKeys[i]), -1);
        if (value == kMissing) return std::nullopt;
        // The cast brings negative edges back: 0xFFFFFFF6 becomes -10.
        values[i] = static_cast<int>(value);
    }
    const int status = values[0], top = values[1], left = values[2], bottom = values[3],
              right = values[4];
    FramePlacement placement;
    placement.showCmd = status;
    const int width = right - left;
    const int height = bottom - top;
    // A rectangle with no area would give a window nobody can see or grab.
    if (width <= 0 || height <= 0) return std::nullopt;
    int x = left + workArea.left();
    int y = top + workArea.top();
    // On a screen 1920 wide with 32-pixel icons, x = 2000 becomes 1888, leaving a strip to grab.
    x = std::min(x, screenSize.width() - iconSize.width());
    y = std::min(y, screenSize.height() - iconSize.height());
    placement.rect = QRect(x, y, width, height);
    return placement;
}

void SaveFramePlacement(IProfileStore& store, int showCmd, const QRect& normalRect,
                        const QRect& workArea) {
    const int left = normalRect.x() - workArea.left();
    const int top = normalRect.y() - workArea.top();
    store.WriteProfileInt(kSection, QStringLiteral("Status"), showCmd);
    store.WriteProfileInt(kSection, QStringLiteral("Top"), top);
    store.WriteProfileInt(kSection, QStringLiteral("Left"), left);
    // Built from the height because QRect::bottom() is one less than y + height, and loading would
    // lose a pixel.
    store.WriteProfileInt(kSection, QStringLiteral("Bottom"), top + normalRect.height());
    store.WriteProfileInt(kSection, QStringLiteral("Right"), left + normalRect.width());
}
