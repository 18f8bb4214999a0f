#include "stack_walk.h"

#include <algorithm>

namespace quill::dap {

using quill::dosrun::Memory;

namespace {

// An indirect near CALL (FF /2) of `length` bytes ends just before `ip`.
bool indirectNearCall(const Memory& m, uint16_t cs, uint16_t ip, int length) {
    uint8_t op = m.readAt(cs, uint16_t(ip - length));
    uint8_t modrm = m.readAt(cs, uint16_t(ip - length + 1));
    if (op != 0xFF || ((modrm >> 3) & 7) != 2) return false;
    int mod = modrm >> 6, rm = modrm & 7;
    int size = mod == 3 ? 2 : mod == 1 ? 3 : mod == 2 ? 4 : rm == 6 ? 4 : 2;
    return size == length;
}

} // namespace

std::vector<Frame> walkStack(const Memory& m, uint16_t cs, uint16_t ip, uint16_t ss, uint16_t sp,
                             size_t limit) {
    std::vector<Frame> frames;
    Frame top;
    top.cs = cs, top.ip = ip, top.slot = sp, top.spAfterReturn = sp;
    frames.push_back(top);
    uint32_t end = std::min<uint32_t>(uint32_t(sp) + 0x800, 0x10000);
    for (uint32_t o = sp; o < end && frames.size() < limit;) {
        const Frame& inner = frames.back();
        uint16_t w = m.read16At(ss, uint16_t(o));
        uint16_t seg = m.read16At(ss, uint16_t(o + 2));
        Frame f;
        f.slot = uint16_t(o);
        // CALL far ptr: 9A, offset, segment; the target is the frame inside.
        if (o + 4 <= 0x10000 && seg != 0xF000 && m.readAt(seg, uint16_t(w - 5)) == 0x9A &&
            m.read16At(seg, uint16_t(w - 2)) == inner.cs) {
            f.kind = Frame::Far, f.cs = seg, f.ip = w, f.spAfterReturn = uint16_t(o + 4);
            frames.push_back(f);
            o += 4;
            continue;
        }
        // INT n: CD n, with FLAGS above CS (bit 1 of FLAGS is always set).
        uint16_t flags = m.read16At(ss, uint16_t(o + 4));
        if (o + 6 <= 0x10000 && seg != 0xF000 && m.readAt(seg, uint16_t(w - 2)) == 0xCD &&
            (flags & 2)) {
            f.kind = Frame::Interrupt, f.cs = seg, f.ip = w, f.spAfterReturn = uint16_t(o + 6);
            frames.push_back(f);
            o += 6;
            continue;
        }
        // CALL near: E8 with a target at or before the inner frame's IP, or FF /2.
        bool near = false;
        if (m.readAt(inner.cs, uint16_t(w - 3)) == 0xE8) {
            uint16_t target = uint16_t(w + m.read16At(inner.cs, uint16_t(w - 2)));
            near = target <= inner.ip && inner.ip - target < 0x4000;
        }
        for (int length = 2; !near && length <= 4; ++length)
            near = indirectNearCall(m, inner.cs, w, length);
        if (near) {
            f.kind = Frame::Near, f.cs = inner.cs, f.ip = w, f.spAfterReturn = uint16_t(o + 2);
            frames.push_back(f);
        }
        o += 2;
    }
    return frames;
}

} // namespace quill::dap
