#include "registers.h"

#include <cstring>

namespace quill::asm86 {
namespace {
const char* const kGp8[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
const char* const kGp16[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
const char* const kGp32[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
const char* const kSeg[] = {"ES", "CS", "SS", "DS", "FS", "GS"};
} // namespace

RegInfo lookupRegister(std::string_view n) {
    if (n.size() < 2 || n.size() > 3) return {};
    auto match = [&](const char* const* table, int count, RegKind kind) -> RegInfo {
        for (int i = 0; i < count; ++i)
            if (n.size() == std::strlen(table[i]) && n == table[i]) return {kind, i};
        return {};
    };
    if (n.size() == 3) return match(kGp32, 8, RegKind::Gp32);
    RegInfo r = match(kGp16, 8, RegKind::Gp16);
    if (r.kind != RegKind::None) return r;
    r = match(kGp8, 8, RegKind::Gp8);
    if (r.kind != RegKind::None) return r;
    return match(kSeg, 6, RegKind::Seg);
}

const char* registerName(RegKind kind, int number) {
    if (number < 0) return "?";
    switch (kind) {
    case RegKind::Gp8:
        return number < 8 ? kGp8[number] : "?";
    case RegKind::Gp16:
        return number < 8 ? kGp16[number] : "?";
    case RegKind::Gp32:
        return number < 8 ? kGp32[number] : "?";
    case RegKind::Seg:
        return number < 6 ? kSeg[number] : "?";
    default:
        return "?";
    }
}

} // namespace quill::asm86
