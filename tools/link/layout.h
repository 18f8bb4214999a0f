// Where everything goes in memory: segments of the same name and class are
// combined, classes are placed in order of first appearance (or the DOSSEG
// order when a module asks for it), and groups are framed at their lowest
// segment. Addresses are linear, counted from the start of the load image.
#pragma once

#include "messages.h"
#include "object_model.h"

#include <string>
#include <vector>

namespace quill::link {

struct SegmentPiece {
    int module = 0;
    int segment = 0;
    uint32_t offset = 0; // inside the combined segment
};

struct LinkedSegment {
    std::string name;
    std::string className;
    Combine combine = Combine::Private;
    bool absolute = false; // AT a fixed frame, outside the image
    uint16_t absoluteFrame = 0;
    uint32_t alignment = 1; // bytes
    uint32_t base = 0;      // linear address
    uint32_t size = 0;
    int group = -1;
    std::vector<SegmentPiece> pieces;

    uint16_t frame() const { return absolute ? absoluteFrame : uint16_t(base >> 4); }
};

struct LinkedGroup {
    std::string name;
    std::vector<int> segments; // linked segment indexes
    uint16_t frame = 0;
};

struct Placement {
    int segment = -1;    // linked segment
    uint32_t offset = 0; // of the module's segment inside it
};

struct Layout {
    std::vector<LinkedSegment> segments; // in memory order
    std::vector<LinkedGroup> groups;
    std::vector<std::vector<Placement>> placements; // [module][segment]
    std::vector<std::vector<int>> groupOf;          // [module][group] -> linked group
    uint32_t imageEnd = 0;

    // Linear address of offset `offset` in segment `segment` of module `module`.
    uint32_t address(int module, int segment, uint32_t offset) const;
};

Layout layOut(const std::vector<ObjectModule>& modules, Messages& messages);

} // namespace quill::link
