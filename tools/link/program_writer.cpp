#include "program_writer.h"

namespace quill::link {

namespace {

constexpr uint32_t kMzHeaderFixed = 0x1C;
constexpr uint32_t kComOrigin = 0x100;
constexpr uint32_t kComLimit = 0x10000;

void putWord(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

uint32_t paragraphs(uint32_t bytes) {
    return (bytes + 15) / 16;
}

} // namespace

MzHeader mzHeaderFor(const ProgramImage& image) {
    MzHeader h;
    uint32_t headerBytes = paragraphs(kMzHeaderFixed + 4 * uint32_t(image.relocations.size())) * 16;
    uint32_t fileSize = headerBytes + image.dataEnd;
    h.lastPageBytes = uint16_t(fileSize % 512);
    h.pages = uint16_t((fileSize + 511) / 512);
    h.relocationCount = uint16_t(image.relocations.size());
    h.headerParagraphs = uint16_t(headerBytes / 16);
    // The loader gives the load module its own paragraphs; the uninitialised
    // tail beyond it is asked for as extra memory instead of stored.
    uint32_t needed = paragraphs(image.memoryEnd);
    uint32_t loaded = paragraphs(image.dataEnd);
    h.minExtraParagraphs = uint16_t(needed > loaded ? needed - loaded : 0);
    h.ss = image.ss;
    h.sp = image.sp;
    h.ip = image.ip;
    h.cs = image.cs;
    return h;
}

std::vector<uint8_t> writeMzProgram(const ProgramImage& image) {
    MzHeader h = mzHeaderFor(image);
    std::vector<uint8_t> out;
    out.push_back('M');
    out.push_back('Z');
    for (uint16_t field : {h.lastPageBytes, h.pages, h.relocationCount, h.headerParagraphs,
                           h.minExtraParagraphs, h.maxExtraParagraphs, h.ss, h.sp, h.checksum, h.ip,
                           h.cs, h.relocationTableOffset, h.overlay})
        putWord(out, field);
    for (const Relocation& r : image.relocations) {
        putWord(out, r.offset);
        putWord(out, r.segment);
    }
    out.resize(size_t(h.headerParagraphs) * 16, 0);
    out.insert(out.end(), image.bytes.begin(), image.bytes.begin() + image.dataEnd);
    return out;
}

std::vector<uint8_t> writeComProgram(const ProgramImage& image, Messages& messages) {
    bool ok = true;
    if (!image.relocations.empty()) {
        messages.error("Cannot make a .com program: it has segment relocations");
        ok = false;
    }
    if (!image.hasStart || uint32_t(image.cs) * 16 + image.ip != kComOrigin || image.cs != 0) {
        messages.error("Cannot make a .com program: it does not start at 100h");
        ok = false;
    }
    if (image.dataStart < kComOrigin) {
        messages.error("Cannot make a .com program: it has data below 100h");
        ok = false;
    }
    // DOS loads a .com at 100h of one 64K segment and pushes a zero word at its top.
    if (image.memoryEnd > kComLimit - 2) {
        messages.error("Cannot make a .com program: it takes " +
                       std::to_string(image.memoryEnd - kComOrigin) + " bytes, more than " +
                       std::to_string(kComLimit - kComOrigin - 2) +
                       " (64K less the PSP and a stack word)");
        ok = false;
    }
    if (!ok) return {};
    if (image.dataEnd <= kComOrigin) return {};
    return std::vector<uint8_t>(image.bytes.begin() + kComOrigin,
                                image.bytes.begin() + image.dataEnd);
}

} // namespace quill::link
