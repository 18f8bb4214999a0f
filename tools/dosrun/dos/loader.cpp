#include "loader.h"

#include <algorithm>

namespace quill::dosrun {

namespace {

uint16_t word(const std::vector<uint8_t>& f, size_t at) {
    return uint16_t(f[at] | (f[at + 1] << 8));
}

void writeEnvironment(Memory& mem, uint16_t segment, const std::string& dosPath) {
    static const char* const kVariables[] = {"PATH=C:\\", "COMSPEC=C:\\COMMAND.COM"};
    uint32_t at = uint32_t(segment) << 4;
    for (const char* v : kVariables) {
        for (const char* p = v; *p; ++p) mem.write8(at++, uint8_t(*p));
        mem.write8(at++, 0);
    }
    mem.write8(at++, 0);
    mem.write16(at, 1); // one string follows: the program's own path
    at += 2;
    for (char c : dosPath) mem.write8(at++, uint8_t(c));
    mem.write8(at, 0);
}

void writePsp(Memory& mem, uint16_t psp, uint16_t environment, uint16_t endSegment,
              const std::string& tail) {
    uint32_t base = uint32_t(psp) << 4;
    for (uint32_t i = 0; i < 256; ++i) mem.write8(base + i, 0);
    mem.write8(base + 0x00, 0xCD); // INT 20h: a RET to offset 0 ends a .com program
    mem.write8(base + 0x01, 0x20);
    mem.write16(base + 0x02, endSegment);
    // The CP/M call entry: a far call whose offset word doubles as the bytes free in the
    // segment; F01D:FEF0 wraps at 1 MB to 0:00C0, as DOS writes it.
    mem.write8(base + 0x05, 0x9A);
    mem.write16(base + 0x06, 0xFEF0);
    mem.write16(base + 0x08, 0xF01D);
    // The terminate, Ctrl+C and critical error addresses as the vectors held them when
    // the program was loaded (22h, 23h, 24h at 0Ah, 0Eh, 12h).
    for (uint32_t i = 0; i < 3; ++i) {
        mem.write16(base + 0x0A + 4 * i, mem.read16((0x22 + i) * 4));
        mem.write16(base + 0x0C + 4 * i, mem.read16((0x22 + i) * 4 + 2));
    }
    mem.write16(base + 0x16, psp); // parent: itself, as for a shell
    for (int i = 0; i < 20; ++i) mem.write8(base + 0x18 + i, i < 5 ? uint8_t(i) : 0xFF);
    mem.write16(base + 0x2C, environment);
    mem.write16(base + 0x32, 20);
    mem.write16(base + 0x34, 0x18);
    mem.write16(base + 0x36, psp);
    mem.write8(base + 0x50, 0xCD); // far-call entry to DOS
    mem.write8(base + 0x51, 0x21);
    mem.write8(base + 0x52, 0xCB);
    for (int fcb : {0x5C, 0x6C}) {
        for (int i = 1; i <= 11; ++i) mem.write8(base + fcb + i, ' ');
    }
    std::string t = tail.substr(0, 126);
    mem.write8(base + 0x80, uint8_t(t.size()));
    for (size_t i = 0; i < t.size(); ++i) mem.write8(base + 0x81 + uint32_t(i), uint8_t(t[i]));
    mem.write8(base + 0x81 + uint32_t(t.size()), 0x0D);
}

} // namespace

bool hasMzSignature(const std::vector<uint8_t>& file) {
    return file.size() >= 2 &&
           ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
}

bool loadProgram(Memory& mem, const LoadRequest& rq, LoadedProgram& out, std::string& error) {
    const std::vector<uint8_t>& f = rq.file;
    const uint32_t pspBase = uint32_t(rq.psp) << 4;
    const uint32_t available = (uint32_t(rq.memoryTop) << 4) - pspBase - 256;
    out = LoadedProgram{};
    out.psp = rq.psp;
    out.endSegment = rq.memoryTop;

    if (f.empty() && !rq.emptyAllowed) {
        // Nothing to run: the processor would wander through zeroed memory for ever.
        error = "the program file is empty";
        return false;
    }
    if (!rq.isExe) {
        // A .com program gets one 64K segment: PSP, code and data, and its stack.
        constexpr size_t kComMax = 0x10000 - 0x100 - 2;
        if (f.size() > kComMax) {
            error = "the .com program is " + std::to_string(f.size()) + " bytes, more than the " +
                    std::to_string(kComMax) +
                    " that fit in its segment with the PSP and a stack word";
            return false;
        }
        writeEnvironment(mem, rq.environment, rq.dosPath);
        writePsp(mem, rq.psp, rq.environment, rq.memoryTop, rq.commandTail);
        for (size_t i = 0; i < f.size(); ++i) mem.write8(pspBase + 0x100 + uint32_t(i), f[i]);
        out.imageSize = uint32_t(f.size());
        out.cs = out.ss = rq.psp;
        out.ip = 0x100;
        out.sp = 0xFFFE;
        mem.write16At(rq.psp, 0xFFFE, 0);
        return true;
    }

    if (f.size() < 28) {
        error = "the program's header is truncated (" + std::to_string(f.size()) + " bytes)";
        return false;
    }
    const uint16_t lastPage = word(f, 2), pages = word(f, 4), relocCount = word(f, 6);
    const uint16_t headerParas = word(f, 8), minAlloc = word(f, 10);
    const uint16_t relocTable = word(f, 24);
    const uint32_t headerBytes = uint32_t(headerParas) * 16;
    if (pages == 0 || headerBytes < 28 || headerBytes > f.size()) {
        error = "the program's header is truncated or damaged";
        return false;
    }
    uint32_t imageEnd = uint32_t(pages) * 512;
    if (lastPage != 0 && lastPage < 512) imageEnd -= 512 - lastPage;
    if (imageEnd < headerBytes) {
        error = "the program's header gives an image size smaller than the header";
        return false;
    }
    // DOS loads what the file holds when it is shorter than the header claims.
    const uint32_t imageSize = std::min<uint32_t>(imageEnd, uint32_t(f.size())) - headerBytes;
    const uint32_t needed = imageSize + uint32_t(minAlloc) * 16;
    if (needed > available) {
        error = "the program needs " + std::to_string(needed / 1024) + "K of memory; only " +
                std::to_string(available / 1024) + "K are free";
        return false;
    }
    if (uint64_t(relocTable) + uint64_t(relocCount) * 4 > f.size()) {
        error = "the program's relocation table lies outside the file";
        return false;
    }
    const uint16_t loadSeg = uint16_t(rq.psp + 0x10);
    const uint32_t loadBase = uint32_t(loadSeg) << 4;
    for (uint16_t i = 0; i < relocCount; ++i) {
        uint32_t at = relocTable + uint32_t(i) * 4;
        uint32_t target = uint32_t(word(f, at + 2)) * 16 + word(f, at);
        if (target + 2 > imageSize) {
            error = "relocation " + std::to_string(i + 1) + " points outside the program image";
            return false;
        }
    }

    writeEnvironment(mem, rq.environment, rq.dosPath);
    writePsp(mem, rq.psp, rq.environment, rq.memoryTop, rq.commandTail);
    for (uint32_t i = 0; i < imageSize; ++i) mem.write8(loadBase + i, f[headerBytes + i]);
    out.imageSize = imageSize;
    for (uint16_t i = 0; i < relocCount; ++i) {
        uint32_t at = relocTable + uint32_t(i) * 4;
        uint32_t target = loadBase + uint32_t(word(f, at + 2)) * 16 + word(f, at);
        mem.write16(target, uint16_t(mem.read16(target) + loadSeg));
    }
    out.ss = uint16_t(word(f, 14) + loadSeg);
    out.sp = word(f, 16);
    out.ip = word(f, 20);
    out.cs = uint16_t(word(f, 22) + loadSeg);
    return true;
}

} // namespace quill::dosrun
