// DOS services about the system rather than files: the program's start state (FCBs
// from the command tail, the memory arena), disk and country information, IOCTL
// queries, the allocation strategy, the list of lists and the filename parser.

#include "dos.h"

#include "cpu/cpu.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quill::dosrun {

namespace {

// DOS's own small tables, below the environment.
constexpr uint16_t kDosData = 0x0070;
constexpr uint16_t kMediaByte = 0x0000;   // F8h: a fixed disk
constexpr uint16_t kListOfLists = 0x0012; // the word before it: the first arena header
constexpr uint16_t kCaseMap = 0x0040;     // RETF: the country's case-map routine

bool separator(uint8_t c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=' || c == '+';
}

bool terminator(uint8_t c) {
    return c < 0x20 || std::strchr("\"./[]:|<>+=;,", c) != nullptr;
}

} // namespace

uint16_t Dos::parseFilename(uint16_t seg, uint16_t off, uint32_t fcb, uint8_t flags,
                            uint8_t& result) {
    // AH=29h: the name at seg:off into the unopened FCB at `fcb`. Bits of `flags`:
    // 0 skip leading separators, 1-3 leave the drive, name and extension as they are
    // when the text has none.
    Memory& m = env_.memory;
    auto at = [&](uint16_t i) { return m.readAt(seg, uint16_t(off + i)); };
    uint16_t i = 0;
    while (at(i) == ' ' || at(i) == '\t') ++i;
    if ((flags & 1) && separator(at(i))) {
        ++i;
        while (at(i) == ' ' || at(i) == '\t') ++i;
    }
    result = 0;
    bool wild = false;
    uint8_t c0 = at(i);
    if (std::isalpha(c0) && at(uint16_t(i + 1)) == ':') {
        uint8_t drive = uint8_t(std::toupper(c0) - 'A' + 1);
        // Only C: (and A:, B:) exist; another letter is reported and not stored.
        bool exists = drive == 3 || drive == 1 || drive == 2;
        m.write8(fcb, exists ? drive : 0);
        if (!exists) result = 0xFF;
        i = uint16_t(i + 2);
    } else if (!(flags & 2)) {
        m.write8(fcb, 0);
    }
    auto field = [&](uint32_t where, int width, bool keep) {
        int n = 0;
        bool any = false;
        // A field ends at a terminator or when it is full: what follows a ninth
        // character of a name is left unparsed.
        while (!terminator(at(i)) && at(i) != ' ' && n < width) {
            uint8_t c = at(i++);
            any = true;
            if (c == '*') {
                wild = true;
                for (; n < width; ++n) m.write8(where + uint32_t(n), '?');
                continue;
            }
            if (c == '?') wild = true;
            m.write8(where + uint32_t(n++), uint8_t(std::toupper(c)));
        }
        if (!any && keep) return;
        for (; n < width; ++n) m.write8(where + uint32_t(n), ' ');
    };
    field(fcb + 1, 8, (flags & 4) != 0);
    if (at(i) == '.') {
        ++i;
        field(fcb + 9, 3, false);
    } else if (!(flags & 8)) {
        for (int n = 0; n < 3; ++n) m.write8(fcb + 9 + uint32_t(n), ' ');
    }
    if (wild && result == 0) result = 1;
    return i;
}

void Dos::fillStartFcbs() {
    // The first two words of the command tail as unopened FCBs at 5Ch and 6Ch (the
    // second one overlaps the first's later fields, as under DOS).
    Memory& m = env_.memory;
    const uint32_t psp = Memory::linear(psp_, 0);
    for (uint32_t a : {0x5Cu, 0x6Cu}) {
        m.write8(psp + a, 0);
        for (uint32_t k = 1; k < 12; ++k) m.write8(psp + a + k, ' ');
        for (uint32_t k = 12; k < 16; ++k) m.write8(psp + a + k, 0);
    }
    const uint8_t length = m.read8(psp + 0x80);
    uint16_t at = 0x81;
    uint8_t r1 = 0, r2 = 0;
    // The second FCB is parsed into a scratch copy first: 6Ch lies inside the first.
    uint8_t second[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    at = uint16_t(at + parseFilename(psp_, at, psp + 0x5C, 1, r1));
    const uint32_t scratch = Memory::linear(kDosData, 0x0100);
    for (uint32_t k = 0; k < 16; ++k) m.write8(scratch + k, second[k]);
    if (at < 0x81 + length) parseFilename(psp_, at, scratch, 1, r2);
    for (uint32_t k = 0; k < 12; ++k) m.write8(psp + 0x6C + k, m.read8(scratch + k));
    startAx_ = uint16_t((r2 == 0xFF ? 0xFF00 : 0) | (r1 == 0xFF ? 0xFF : 0));
}

void Dos::writeArena() {
    // DOS's arena: a header paragraph before each block ("M", or "Z" for the last)
    // with the owner's PSP (0: free), the size in paragraphs and the owner's name.
    Memory& m = env_.memory;
    struct Entry {
        uint16_t header, owner, size;
    };
    std::vector<Entry> chain;
    const uint16_t environment = m.read16At(psp_, 0x2C);
    if (environment && environment < psp_)
        chain.push_back({uint16_t(environment - 1), environmentFreed_ ? uint16_t(0) : psp_,
                         uint16_t(psp_ - 1 - environment)});
    uint16_t end = psp_ - 1;
    for (const Block& b : blocks_) {
        uint16_t header = uint16_t(b.segment - 1);
        if (header > end) chain.push_back({end, 0, uint16_t(header - end - 1)});
        chain.push_back({header, psp_, b.paragraphs});
        end = uint16_t(b.segment + b.paragraphs);
    }
    if (end + 1u < memoryTop_) chain.push_back({end, 0, uint16_t(memoryTop_ - end - 1)});
    std::string name = programName_.substr(0, 8);
    for (size_t k = 0; k < chain.size(); ++k) {
        const uint32_t a = Memory::linear(chain[k].header, 0);
        m.write8(a, k + 1 == chain.size() ? 'Z' : 'M');
        m.write16(a + 1, chain[k].owner);
        m.write16(a + 3, chain[k].size);
        for (uint32_t n = 0; n < 8; ++n)
            m.write8(a + 8 + n, chain[k].owner == psp_ && n < name.size() ? uint8_t(name[n]) : 0);
    }
    if (!chain.empty()) m.write16At(kDosData, uint16_t(kListOfLists - 2), chain[0].header);
}

void Dos::installTables() {
    Memory& m = env_.memory;
    m.writeAt(kDosData, kMediaByte, 0xF8);
    m.writeAt(kDosData, kCaseMap, 0xCB);
}

bool Dos::systemService(Cpu& cpu) {
    Memory& m = env_.memory;
    const uint8_t ah = cpu.ah(), al = cpu.al();
    switch (ah) {
    case 0x1B:
    case 0x1C: {
        // Allocation of the default drive or the drive in DL (0 default, 3 C:), as
        // AH=36h reports it.
        uint8_t drive = ah == 0x1B ? 0 : cpu.reg8(DL);
        if (drive != 0 && drive != 3) {
            cpu.reg8(AL) = 0xFF;
            return true;
        }
        cpu.reg8(AL) = 64;     // sectors per cluster
        cpu.reg16(CX) = 512;   // bytes per sector
        cpu.reg16(DX) = 65000; // clusters
        cpu.setSeg(DS, kDosData);
        cpu.reg16(BX) = kMediaByte;
        return true;
    }
    case 0x29: {
        uint8_t result = 0;
        uint16_t si = cpu.reg16(SI);
        uint16_t end =
            parseFilename(cpu.seg(DS), si, Memory::linear(cpu.seg(ES), cpu.reg16(DI)), al, result);
        cpu.reg16(SI) = uint16_t(si + end);
        cpu.reg8(AL) = result;
        return true;
    }
    case 0x38: {
        if (cpu.reg16(DX) == 0xFFFF) { // setting the country: only the United States
            cpu.setCarry(al != 0 && al != 1);
            if (al != 0 && al != 1) cpu.reg16(AX) = 2;
            return true;
        }
        // The United States' conventions, as a DOS without COUNTRY= gives them.
        const uint32_t b = Memory::linear(cpu.seg(DS), cpu.reg16(DX));
        for (uint32_t k = 0; k < 34; ++k) m.write8(b + k, 0);
        m.write16(b + 0, 0); // dates month-day-year
        m.write8(b + 2, '$');
        m.write8(b + 7, ',');  // thousands
        m.write8(b + 9, '.');  // decimals
        m.write8(b + 11, '-'); // dates
        m.write8(b + 13, ':'); // times
        m.write8(b + 15, 0);   // currency symbol first, no space
        m.write8(b + 16, 2);   // digits after the decimal point
        m.write8(b + 17, 0);   // 12-hour clock
        m.write16(b + 18, kCaseMap);
        m.write16(b + 20, kDosData);
        m.write8(b + 22, ','); // lists
        cpu.reg16(BX) = 1;
        cpu.reg16(AX) = 1;
        cpu.setCarry(false);
        return true;
    }
    case 0x52:
        cpu.setSeg(ES, kDosData);
        cpu.reg16(BX) = kListOfLists;
        return true;
    case 0x58:
        switch (al) {
        case 0x00:
            cpu.reg16(AX) = strategy_;
            cpu.setCarry(false);
            return true;
        case 0x01:
            if (cpu.reg16(BX) > 2 && (cpu.reg16(BX) & 0x3F) > 2) {
                cpu.reg16(AX) = 1;
                cpu.setCarry(true);
                return true;
            }
            strategy_ = cpu.reg16(BX);
            cpu.setCarry(false);
            return true;
        case 0x02:
            cpu.reg8(AL) = 0; // upper memory is not linked in
            cpu.setCarry(false);
            return true;
        case 0x03:
            cpu.setCarry(false);
            return true;
        default:
            cpu.reg16(AX) = 1;
            cpu.setCarry(true);
            return true;
        }
    default:
        return false;
    }
}

bool Dos::ioctl(Cpu& cpu) {
    // AH=44h beyond getting and setting device information.
    const uint8_t al = cpu.al();
    const uint16_t h = cpu.reg16(BX);
    DosFiles& files = env_.files;
    // The subfunctions that take a handle refuse one that is not open; the standard
    // handles below the first file handle are the console's even when closed.
    const bool takesHandle = al == 0x06 || al == 0x07 || al == 0x0A;
    if (takesHandle && h >= DosFiles::kFirstFileHandle && !files.isOpen(h)) {
        cpu.reg16(AX) = doserr::InvalidHandle;
        cpu.setCarry(true);
        return true;
    }
    switch (al) {
    case 0x06: { // input status: FFh when a read would give something
        bool ready = false;
        if (files.isOpen(h) && files.deviceOf(h) == Device::None)
            ready = !files.atEnd(h);
        else if (!files.isOpen(h) || files.deviceOf(h) == Device::Console)
            ready = env_.keyboard.available();
        cpu.reg8(AL) = ready ? 0xFF : 0x00;
        cpu.setCarry(false);
        return true;
    }
    case 0x07: // output status: always ready
        cpu.reg8(AL) = 0xFF;
        cpu.setCarry(false);
        return true;
    case 0x08:   // removable media: A: and B: are, C: is not
    case 0x09:   // remote drive: none is
    case 0x0E: { // logical drive map: one name per drive
        uint8_t drive = cpu.reg8(BL) == 0 ? 3 : cpu.reg8(BL);
        if (drive > 3) {
            cpu.reg16(AX) = doserr::InvalidDrive;
            cpu.setCarry(true);
            return true;
        }
        if (al == 0x08) cpu.reg16(AX) = drive == 3 ? 1 : 0;
        if (al == 0x09) cpu.reg16(DX) = 0x0800; // local, not substituted
        if (al == 0x0E) cpu.reg8(AL) = 0;
        cpu.setCarry(false);
        return true;
    }
    case 0x0A: // remote handle: none is
        cpu.reg16(DX) = 0x0000;
        cpu.setCarry(false);
        return true;
    default:
        return false;
    }
}

} // namespace quill::dosrun
