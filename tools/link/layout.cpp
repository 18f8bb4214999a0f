#include "layout.h"
#include "text/ascii.h"

#include <algorithm>
#include <unordered_map>

namespace quill::link {

namespace {

constexpr uint32_t kSegmentLimit = 0x10000;
constexpr uint32_t kImageLimit = 0x100000;

uint32_t alignmentBytes(Align a) {
    switch (a) {
    case Align::Byte:
        return 1;
    case Align::Word:
        return 2;
    case Align::Dword:
        return 4;
    case Align::Para:
        return 16;
    case Align::Page:
        return 256;
    case Align::Absolute:
        return 16;
    }
    return 1;
}

uint32_t alignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The DOSSEG order: code, other segments outside DGROUP, then DGROUP's
// BEGDATA, its other data, BSS and STACK.
int dossegRank(const LinkedSegment& s, const std::vector<LinkedGroup>& groups) {
    std::string cls = asciiUpper(s.className);
    if (endsWith(cls, "CODE")) return 0;
    bool inDgroup = s.group >= 0 && asciiUpper(groups[size_t(s.group)].name) == "DGROUP";
    if (!inDgroup) return 1;
    if (cls == "BEGDATA") return 2;
    if (cls == "BSS") return 4;
    if (cls == "STACK") return 5;
    return 3;
}

} // namespace

uint32_t Layout::address(int module, int segment, uint32_t offset) const {
    const Placement& p = placements[size_t(module)][size_t(segment)];
    const LinkedSegment& s = segments[size_t(p.segment)];
    if (s.absolute) return uint32_t(s.absoluteFrame) * 16 + p.offset + offset;
    return s.base + p.offset + offset;
}

Layout layOut(const std::vector<ObjectModule>& modules, Messages& messages) {
    Layout layout;
    std::vector<LinkedSegment> segments; // in order of first appearance
    std::unordered_map<std::string, int> byKey;
    std::unordered_map<std::string, int> classOrder;
    layout.placements.resize(modules.size());
    bool dosseg = false;

    for (size_t m = 0; m < modules.size(); ++m) {
        const ObjectModule& mod = modules[m];
        dosseg = dosseg || mod.dosseg;
        for (size_t i = 0; i < mod.segments.size(); ++i) {
            const SegmentDef& def = mod.segments[i];
            classOrder.emplace(asciiUpper(def.className), int(classOrder.size()));
            int index = -1;
            bool combinable = def.combine != Combine::Private && def.align != Align::Absolute;
            std::string key = asciiUpper(def.name) + '\0' + asciiUpper(def.className);
            if (combinable) {
                auto it = byKey.find(key);
                if (it != byKey.end()) index = it->second;
            }
            if (index < 0) {
                index = int(segments.size());
                LinkedSegment s;
                s.name = def.name;
                s.className = def.className;
                s.combine = def.combine;
                s.absolute = def.align == Align::Absolute;
                s.absoluteFrame = def.absoluteFrame;
                segments.push_back(std::move(s));
                if (combinable) byKey.emplace(key, index);
            }
            LinkedSegment& s = segments[size_t(index)];
            if (def.combine == Combine::Stack) s.combine = Combine::Stack;
            uint32_t align = alignmentBytes(def.align);
            s.alignment = std::max(s.alignment, align);
            SegmentPiece piece{int(m), int(i), 0};
            if (def.combine == Combine::Common) {
                s.size = std::max(s.size, def.length);
            } else {
                piece.offset = alignUp(s.size, align);
                s.size = piece.offset + def.length;
            }
            s.pieces.push_back(piece);
            layout.placements[m].push_back(Placement{index, piece.offset});
        }
    }

    // Groups of the same name are one group.
    std::unordered_map<std::string, int> groupByName;
    std::vector<LinkedGroup> groups;
    layout.groupOf.resize(modules.size());
    for (size_t m = 0; m < modules.size(); ++m) {
        for (const GroupDef& g : modules[m].groups) {
            auto [it, inserted] = groupByName.emplace(asciiUpper(g.name), int(groups.size()));
            if (inserted) groups.push_back(LinkedGroup{g.name, {}, 0});
            layout.groupOf[m].push_back(it->second);
            for (int seg : g.segments) {
                int linked = layout.placements[m][size_t(seg)].segment;
                LinkedSegment& s = segments[size_t(linked)];
                if (s.group >= 0 && s.group != it->second)
                    messages.error("Segment " + s.name + " is in two groups");
                else
                    s.group = it->second;
            }
        }
    }

    // Memory order: stable by class (and DOSSEG rank), absolute segments last.
    std::vector<int> order(segments.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    auto rank = [&](int i) {
        const LinkedSegment& s = segments[size_t(i)];
        int dos = dosseg ? dossegRank(s, groups) : 0;
        return std::make_tuple(s.absolute, dos, classOrder[asciiUpper(s.className)]);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) < rank(b); });
    std::vector<int> newIndex(segments.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newIndex[size_t(order[i])] = int(i);
        layout.segments.push_back(std::move(segments[size_t(order[i])]));
    }
    for (auto& perModule : layout.placements)
        for (Placement& p : perModule) p.segment = newIndex[size_t(p.segment)];

    uint32_t address = 0;
    for (LinkedSegment& s : layout.segments) {
        if (s.size > kSegmentLimit) messages.error("Segment " + s.name + " exceeds 64K");
        if (s.absolute) continue;
        s.base = alignUp(address, s.alignment);
        address = s.base + s.size;
    }
    layout.imageEnd = address;
    if (address > kImageLimit) messages.error("Program exceeds 1 MB");

    for (size_t i = 0; i < layout.segments.size(); ++i)
        if (layout.segments[i].group >= 0)
            groups[size_t(layout.segments[i].group)].segments.push_back(int(i));
    for (LinkedGroup& g : groups) {
        uint32_t low = UINT32_MAX;
        uint32_t high = 0;
        for (int i : g.segments) {
            const LinkedSegment& s = layout.segments[size_t(i)];
            uint32_t base = s.absolute ? uint32_t(s.absoluteFrame) * 16 : s.base;
            low = std::min(low, base);
            high = std::max(high, base + s.size);
        }
        if (g.segments.empty()) continue;
        g.frame = uint16_t(low >> 4);
        if (high - uint32_t(g.frame) * 16 > kSegmentLimit)
            messages.error("Group " + g.name + " exceeds 64K");
    }
    layout.groups = std::move(groups);
    return layout;
}

} // namespace quill::link
