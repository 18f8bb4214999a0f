#include "fixups.h"

#include <cstdio>
#include <optional>

namespace quill::link {

namespace {

// A resolved target or frame.
struct Place {
    uint32_t base = 0;       // linear address of the target without displacement
    uint16_t frame = 0;      // the frame the target naturally belongs to
    bool relocatable = true; // frame moves with the load address
};

class FixupEngine {
public:
    FixupEngine(const std::vector<ObjectModule>& modules, const Layout& layout,
                const std::vector<std::vector<SymbolRef>>& externs, ProgramImage& image,
                Messages& messages)
        : modules_(modules), layout_(layout), externs_(externs), image_(image),
          messages_(messages) {
        for (const auto& e : externs) reported_.emplace_back(e.size(), false);
    }

    void run() {
        for (size_t m = 0; m < modules_.size(); ++m)
            for (const FixupDef& f : modules_[m].fixups) apply(int(m), f);
        for (size_t m = 0; m < modules_.size(); ++m) {
            const StartAddress& start = modules_[m].start;
            if (!start.present) continue;
            auto target = targetOf(int(m), start.ref);
            auto frame = target ? frameOf(int(m), start.ref, *target) : std::nullopt;
            if (!frame) return;
            int64_t offset = int64_t(target->base) - int64_t(frame->frame) * 16;
            if (offset < 0 || offset > 0xFFFF)
                messages_.error("Start address not within its frame in module " + modules_[m].name);
            image_.hasStart = true;
            image_.cs = frame->frame;
            image_.ip = uint16_t(offset + start.ref.displacement);
            return;
        }
    }

private:
    std::optional<Place> externPlace(int m, uint32_t index) {
        SymbolRef sym = externs_[size_t(m)][index];
        if (!sym.defined()) {
            if (!reported_[size_t(m)][index]) {
                reported_[size_t(m)][index] = true;
                messages_.error("Undefined symbol " + modules_[size_t(m)].externs[index].name +
                                " in module " + modules_[size_t(m)].name);
            }
            return std::nullopt;
        }
        const PublicDef& p = modules_[size_t(sym.module)].publics[size_t(sym.index)];
        if (p.segment < 0) return Place{uint32_t(p.frame) * 16 + p.offset, p.frame, false};
        const Placement& where = layout_.placements[size_t(sym.module)][size_t(p.segment)];
        const LinkedSegment& s = layout_.segments[size_t(where.segment)];
        Place place{layout_.address(sym.module, p.segment, p.offset), s.frame(), !s.absolute};
        if (p.group >= 0) place.frame = groupFrame(sym.module, p.group);
        return place;
    }

    uint16_t groupFrame(int m, int group) const {
        return layout_.groups[size_t(layout_.groupOf[size_t(m)][size_t(group)])].frame;
    }

    Place segmentPlace(int m, uint32_t index) const {
        const Placement& where = layout_.placements[size_t(m)][index];
        const LinkedSegment& s = layout_.segments[size_t(where.segment)];
        return Place{layout_.address(m, int(index), 0), s.frame(), !s.absolute};
    }

    std::optional<Place> targetOf(int m, const Reference& ref) {
        switch (ref.target) {
        case TargetKind::Segment:
            return segmentPlace(m, ref.targetIndex);
        case TargetKind::Group: {
            uint16_t frame = groupFrame(m, int(ref.targetIndex));
            return Place{uint32_t(frame) * 16, frame, true};
        }
        case TargetKind::Extern:
            return externPlace(m, ref.targetIndex);
        case TargetKind::Frame:
            return Place{ref.targetIndex * 16, uint16_t(ref.targetIndex), false};
        }
        return std::nullopt;
    }

    std::optional<Place> frameOf(int m, const Reference& ref, const Place& target) {
        switch (ref.frame) {
        case FrameKind::Segment:
            return segmentPlace(m, ref.frameIndex);
        case FrameKind::Group: {
            uint16_t frame = groupFrame(m, int(ref.frameIndex));
            return Place{uint32_t(frame) * 16, frame, true};
        }
        case FrameKind::Extern:
            return externPlace(m, ref.frameIndex);
        case FrameKind::Frame:
            return Place{ref.frameIndex * 16, uint16_t(ref.frameIndex), false};
        case FrameKind::Target:
            return target;
        }
        return std::nullopt;
    }

    uint32_t read(uint32_t at, int size) const {
        uint32_t v = 0;
        for (int i = 0; i < size; ++i) v |= uint32_t(image_.bytes[at + uint32_t(i)]) << (8 * i);
        return v;
    }
    void write(uint32_t at, int size, uint32_t v) {
        for (int i = 0; i < size; ++i) image_.bytes[at + uint32_t(i)] = uint8_t(v >> (8 * i));
    }

    void overflow(int m, const FixupDef& f, const char* why) {
        const Placement& where = layout_.placements[size_t(m)][size_t(f.segment)];
        char at[16];
        std::snprintf(at, sizeof at, "%04Xh", unsigned(where.offset + f.offset));
        messages_.error(std::string("Fixup overflow (") + why + ") at " +
                        layout_.segments[size_t(where.segment)].name + ":" + at + " in module " +
                        modules_[size_t(m)].name);
    }

    void addBase(uint32_t at, const Place& frame, const LinkedSegment& holder) {
        write(at, 2, read(at, 2) + frame.frame);
        if (!frame.relocatable) return;
        uint16_t segment = holder.frame();
        image_.relocations.push_back(Relocation{segment, uint16_t(at - uint32_t(segment) * 16)});
    }

    void apply(int m, const FixupDef& f) {
        const Placement& where = layout_.placements[size_t(m)][size_t(f.segment)];
        const LinkedSegment& holder = layout_.segments[size_t(where.segment)];
        if (holder.absolute) return; // no bytes of the program live there
        auto target = targetOf(m, f.ref);
        auto frame = target ? frameOf(m, f.ref, *target) : std::nullopt;
        if (!frame) return;
        uint32_t at = layout_.address(m, f.segment, f.offset);
        int size = locationSize(f.location);
        if (at + uint32_t(size) > image_.bytes.size()) return;
        int64_t frameBase = int64_t(frame->frame) * 16;
        int64_t offset = int64_t(target->base) - frameBase;
        if (f.location != LocationKind::Base16 && (offset < 0 || offset > 0x10000)) {
            overflow(m, f, "target not within frame");
            return;
        }
        int64_t value = offset + f.ref.displacement;
        if (f.selfRelative) {
            int64_t here = int64_t(at) - frameBase;
            if (f.location == LocationKind::Base16 || f.location == LocationKind::Pointer32 ||
                f.location == LocationKind::Pointer48) {
                overflow(m, f, "self-relative segment value");
                return;
            }
            if (here < 0 || here > 0xFFFF) {
                overflow(m, f, "location not within frame");
                return;
            }
            value -= here + size;
            if (f.location == LocationKind::LowByte) {
                int64_t result = int64_t(int8_t(image_.bytes[at])) + value;
                if (result < -128 || result > 127) {
                    overflow(m, f, "short jump out of range");
                    return;
                }
            }
        }
        uint32_t v = uint32_t(value);
        switch (f.location) {
        case LocationKind::LowByte:
            write(at, 1, read(at, 1) + v);
            break;
        case LocationKind::HighByte:
            write(at, 1, read(at, 1) + (v >> 8));
            break;
        case LocationKind::Offset16:
            write(at, 2, read(at, 2) + v);
            break;
        case LocationKind::Offset32:
            write(at, 4, read(at, 4) + v);
            break;
        case LocationKind::Base16:
            addBase(at, *frame, holder);
            break;
        case LocationKind::Pointer32:
            write(at, 2, read(at, 2) + v);
            addBase(at + 2, *frame, holder);
            break;
        case LocationKind::Pointer48:
            write(at, 4, read(at, 4) + v);
            addBase(at + 4, *frame, holder);
            break;
        }
    }

    const std::vector<ObjectModule>& modules_;
    const Layout& layout_;
    const std::vector<std::vector<SymbolRef>>& externs_;
    ProgramImage& image_;
    Messages& messages_;
    std::vector<std::vector<bool>> reported_;
};

} // namespace

void applyFixups(const std::vector<ObjectModule>& modules, const Layout& layout,
                 const std::vector<std::vector<SymbolRef>>& externs, ProgramImage& image,
                 Messages& messages) {
    FixupEngine(modules, layout, externs, image, messages).run();
}

} // namespace quill::link
