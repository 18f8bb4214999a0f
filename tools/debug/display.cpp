#include "display.h"

#include <cstdio>
#include <cstring>

namespace quill::debug {

namespace {

// Indexed by segment register number in the x86 encoding order, so the entries must not be
// rearranged.
const char* const kSegmentNames[6] = {"ES", "CS", "SS", "DS", "FS", "GS"};

} // namespace

std::string hex2(uint32_t v) {
    // The mask limits the output to two digits, so the buffer cannot overflow and columns stay in
    // line.
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

std::string hex4(uint32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

std::string flagNames(uint32_t f) {
    using namespace quill::dosrun::flag;
    std::string s;
    s += (f & OF) ? "OV " : "NV ";
    s += (f & DF) ? "DN " : "UP ";
    s += (f & IF) ? "EI " : "DI ";
    s += (f & SF) ? "NG " : "PL ";
    s += (f & ZF) ? "ZR " : "NZ ";
    s += (f & AF) ? "AC " : "NA ";
    s += (f & PF) ? "PE " : "PO ";
    // The last name has no blank after it. All names are two letters long, so the result has the
    // same width for any flags.
    s += (f & CF) ? "CY" : "NC";
    return s;
}

disasm::Instruction decodeAt(const quill::dosrun::Memory& memory, uint16_t segment,
                             uint16_t offset) {
    // An x86 instruction has at most 15 bytes, so 16 are enough for any of them. An instruction
    // that starts at FFFF continues at 0000.
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = memory.readAt(segment, uint16_t(offset + i));
    return disasm::decode(bytes, sizeof bytes, offset);
}

std::string instructionLine(const quill::dosrun::Memory& memory, uint16_t segment, uint16_t offset,
                            const disasm::Instruction& in) {
    std::string s = hex4(segment) + ":" + hex4(offset) + " ";
    std::string code;
    for (int i = 0; i < in.length; ++i) code += hex2(memory.readAt(segment, uint16_t(offset + i)));
    // The mnemonic column starts at the 15th character; a longer instruction keeps a blank.
    code.resize(std::max<size_t>(code.size() + 1, 14), ' ');
    return s + code + in.text();
}

std::string registerBlock(quill::dosrun::Cpu& cpu, const quill::dosrun::Memory& memory) {
    using namespace quill::dosrun;
    std::string s;
    const char* const names[8] = {"AX", "BX", "CX", "DX", "SP", "BP", "SI", "DI"};
    const int order[8] = {AX, BX, CX, DX, SP, BP, SI, DI};
    for (int i = 0; i < 8; ++i) {
        s += std::string(names[i]) + "=" + hex4(cpu.reg16(order[i]));
        s += i < 7 ? "  " : "\n";
    }
    const int segs[4] = {DS, ES, SS, CS};
    for (int sg : segs) s += std::string(kSegmentNames[sg]) + "=" + hex4(cpu.seg(sg)) + "  ";
    s += "IP=" + hex4(cpu.ip()) + "   " + flagNames(cpu.flags()) + "\n";

    disasm::Instruction in = decodeAt(memory, cpu.seg(CS), cpu.ip());
    std::string line = instructionLine(memory, cpu.seg(CS), cpu.ip(), in);
    const disasm::MemoryRef& m = in.memory;
    if (m.present && m.size > 0) {
        uint32_t off = m.displacement;
        // The 32-bit form can scale its index, while the 16-bit form just adds its registers. A
        // negative register number means that part is absent.
        if (m.addr32) {
            if (m.base >= 0) off += cpu.reg32(m.base);
            if (m.index >= 0) off += cpu.reg32(m.index) * uint32_t(m.scale);
        } else {
            if (m.base >= 0) off += cpu.reg16(m.base);
            if (m.index >= 0) off += cpu.reg16(m.index);
        }
        // The sum is cut to 16 bits: BX = FFFF plus SI = 2 addresses offset 0001.
        uint16_t o = uint16_t(off);
        uint16_t seg = cpu.seg(m.segment);
        int size = m.size >= 4 ? 4 : m.size;
        uint32_t v = 0;
        // Memory is little-endian, so the highest byte is read first: bytes 34 12 show as 1234.
        // Operands above four bytes show their low four.
        for (int i = size - 1; i >= 0; --i) v = (v << 8) | memory.readAt(seg, uint16_t(o + i));
        char value[16];
        std::snprintf(value, sizeof value, "%0*X", size * 2, v);
        // The operand starts in column 66, or one blank after an instruction line that already
        // reaches that far.
        if (line.size() < 66)
            line.resize(66, ' ');
        else
            line += ' ';
        line += std::string(kSegmentNames[m.segment]) + ":" + hex4(o) + "=" + value;
    }
    return s + line + "\n";
}

std::string dumpLines(const quill::dosrun::Memory& memory, uint16_t segment, uint16_t offset,
                      uint32_t length) {
    std::string out;
    // The length must be at least 1, since last is the final byte shown. These are 32-bit values,
    // so a dump that reaches FFFF does not wrap the row counter and start over.
    uint32_t first = offset, last = offset + length - 1;
    // Rows start at multiples of 16: a dump from 0103h begins with row 0100h and three blank
    // places.
    for (uint32_t row = first & ~0xFu; row <= last; row += 16) {
        std::string hexPart, text;
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t at = row + i;
            // The dash marks the middle of a row and appears only when the bytes on both sides of
            // it belong to the dump.
            char sep = i == 7 && at >= first && at < last ? '-' : ' ';
            if (at < first || at > last) {
                // Three blanks take the place of two digits and a separator, which keeps later
                // bytes under their columns.
                hexPart += "   ";
                text += ' ';
                continue;
            }
            uint8_t b = memory.readAt(segment, uint16_t(at));
            hexPart += hex2(b);
            hexPart += sep;
            text += (b >= 0x20 && b < 0x7F) ? char(b) : '.';
        }
        // Trailing blanks of a short last line go; the text column stays in place.
        out += hex4(segment) + ":" + hex4(row) + "  " + hexPart + "  " + text;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\n";
    }
    return out;
}

std::string coprocessorBlock(const quill::dosrun::Fpu* fpu) {
    using namespace quill::dosrun;
    if (!fpu) return "No coprocessor\n";
    const uint16_t sw = fpu->status();
    char b[160];
    std::snprintf(b, sizeof b, "CW=%04X  SW=%04X  TW=%04X  TOP=%d  C3=%d C2=%d C1=%d C0=%d",
                  fpu->control(), sw, fpu->tagWord(), fpu->top(), (sw >> 14) & 1, (sw >> 10) & 1,
                  (sw >> 9) & 1, (sw >> 8) & 1);
    std::string out = b;
    static const char* const kExceptions[] = {"IE", "DE", "ZE", "OE", "UE", "PE", "SF", "ES"};
    for (int i = 0; i < 8; ++i)
        if (sw & (1 << i)) out += std::string(" ") + kExceptions[i];
    out += "\n";
    static const char* const kTags[] = {"VALID", "ZERO ", "SPCL ", "EMPTY"};
    for (int i = 0; i < 8; ++i) {
        const long double v = fpu->st(i);
        unsigned char raw[16] = {};
        std::memcpy(raw, &v, 10);
        uint64_t significand;
        uint16_t exponent;
        std::memcpy(&significand, raw, 8);
        std::memcpy(&exponent, raw + 8, 2);
        const int tag = fpu->tag(i);
        if (tag == 3) {
            std::snprintf(b, sizeof b, "ST%d %s\n", i, kTags[3]);
        } else {
            std::snprintf(b, sizeof b, "ST%d %s %04X %016llX  %.19Lg\n", i, kTags[tag], exponent,
                          static_cast<unsigned long long>(significand), v);
        }
        out += b;
    }
    Fpu::settleHost();
    return out;
}

} // namespace quill::debug
