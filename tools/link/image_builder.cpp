#include "image_builder.h"

#include <algorithm>
#include <cstdint>

namespace quill::link {

ProgramImage buildImage(const std::vector<ObjectModule>& modules, const Layout& layout) {
    ProgramImage image;
    image.memoryEnd = layout.imageEnd;
    image.bytes.assign(layout.imageEnd, 0);
    uint32_t first = UINT32_MAX;
    for (const LinkedSegment& s : layout.segments) {
        if (s.absolute) continue; // describes memory outside the program, holds no bytes of it
        for (const SegmentPiece& piece : s.pieces) {
            const SegmentDef& def = modules[size_t(piece.module)].segments[size_t(piece.segment)];
            uint32_t at = s.base + piece.offset;
            for (uint32_t i = 0; i < def.written.size() && at + i < image.bytes.size(); ++i) {
                if (!def.written[i]) continue;
                image.bytes[at + i] = def.bytes[i];
                image.dataEnd = std::max(image.dataEnd, at + i + 1);
                first = std::min(first, at + i);
            }
        }
    }
    image.dataStart = std::min(first, image.dataEnd);
    return image;
}

void placeStack(const Layout& layout, ProgramImage& image) {
    for (const LinkedSegment& s : layout.segments) {
        if (s.combine != Combine::Stack || s.absolute) continue;
        uint32_t frame = s.frame();
        if (s.group >= 0) {
            uint32_t groupFrame = layout.groups[size_t(s.group)].frame;
            if (s.base + s.size - groupFrame * 16 <= 0x10000) frame = groupFrame;
        }
        image.hasStack = true;
        image.ss = uint16_t(frame);
        image.sp = uint16_t(s.base + s.size - frame * 16);
        return;
    }
}

} // namespace quill::link
