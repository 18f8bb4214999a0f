#include "registers.h"

namespace quill::asm86 {
namespace {
const char* const kGp8[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
const char* const kGp16[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
const char* const kGp32[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
const char* const kSeg[] = {"ES", "CS", "SS", "DS", "FS", "GS"};
} // namespace

RegInfo lookupRegister(std::string_view name) {
    if (name.size() < 2 || name.size() > 3) return {};
    char n[3];
    for (size_t i = 0; i < name.size(); ++i)
        n[i] = (name[i] >= 'a' && name[i] <= 'z') ? char(name[i] - 'a' + 'A') : name[i];
    if (name.size() == 3) {
        if (n[0] != 'E') return {};
        for (int i = 0; i < 8; ++i)
            if (n[1] == kGp32[i][1] && n[2] == kGp32[i][2]) return {RegKind::Gp32, i};
        return {};
    }
    // the second letter tells the family apart: AX/AL/AH, SP/BP/SI/DI, ES/CS/...
    const char* const* table = nullptr;
    RegKind kind = RegKind::None;
    int count = 8;
    switch (n[1]) {
    case 'L':
    case 'H':
        table = kGp8;
        kind = RegKind::Gp8;
        break;
    case 'S':
        table = kSeg;
        kind = RegKind::Seg;
        count = 6;
        break;
    default:
        table = kGp16;
        kind = RegKind::Gp16;
        break;
    }
    for (int i = 0; i < count; ++i)
        if (n[0] == table[i][0] && n[1] == table[i][1]) return {kind, i};
    return {};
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
    case RegKind::St:
        return "ST";
    default:
        return "?";
    }
}

} // namespace quill::asm86
