// The file control block services of DOS 1 that older course books use: open,
// close, search, delete, create, rename, sequential and random records, file size
// and random blocks (INT 21h 0Fh-17h, 21h-24h, 27h, 28h). Each opened FCB keeps the
// handle of its file in the FCB's reserved bytes, as DOS keeps its own data there.

#include "dos.h"

#include "cpu/cpu.h"

#include <vector>

namespace quill::dosrun {

namespace {

// Offsets in a normal FCB.
constexpr uint32_t kDrive = 0x00, kName = 0x01, kBlock = 0x0C, kRecordSize = 0x0E;
constexpr uint32_t kFileSize = 0x10, kDate = 0x14, kTime = 0x16, kHandle = 0x18;
constexpr uint32_t kRecord = 0x20, kRandom = 0x21;

} // namespace

std::string Dos::fcbName(uint32_t fcb, uint32_t nameAt) const {
    // "NAME    EXT" as NAME.EXT, blanks dropped.
    Memory& m = env_.memory;
    std::string base, ext;
    for (uint32_t i = 0; i < 8; ++i) base += char(m.read8(fcb + nameAt + i));
    for (uint32_t i = 8; i < 11; ++i) ext += char(m.read8(fcb + nameAt + i));
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? base : base + "." + ext;
}

bool Dos::fcbService(Cpu& cpu) {
    const uint8_t ah = cpu.ah();
    const bool handled =
        (ah >= 0x0F && ah <= 0x17) || (ah >= 0x21 && ah <= 0x24) || ah == 0x27 || ah == 0x28;
    if (!handled) return false;
    Memory& m = env_.memory;
    DosFiles& files = env_.files;
    uint32_t fcb = Memory::linear(cpu.seg(DS), cpu.reg16(DX));
    uint8_t attributes = 0;
    if (m.read8(fcb) == 0xFF) { // an extended FCB: a header of seven bytes first
        attributes = m.read8(fcb + 6);
        fcb += 7;
    }
    auto result = [&cpu](uint8_t al) { cpu.reg8(AL) = al; };
    auto handle = [&]() { return m.read16(fcb + kHandle); };
    auto recordSize = [&]() {
        uint16_t size = m.read16(fcb + kRecordSize);
        return size ? size : uint16_t(128);
    };
    auto fillOpened = [&](uint16_t h) {
        m.write16(fcb + kBlock, 0);
        m.write16(fcb + kRecordSize, 128);
        uint32_t size = 0;
        files.seek(h, 2, 0, size);
        uint32_t ignored = 0;
        files.seek(h, 0, 0, ignored);
        m.write16(fcb + kFileSize, uint16_t(size));
        m.write16(fcb + kFileSize + 2, uint16_t(size >> 16));
        uint16_t time = 0, date = 0;
        files.fileTime(h, time, date);
        m.write16(fcb + kDate, date);
        m.write16(fcb + kTime, time);
        m.write16(fcb + kHandle, h);
        if (m.read8(fcb + kDrive) == 0) m.write8(fcb + kDrive, 3);
    };
    // Reads or writes `count` records at record number `record`; returns the DOS
    // result and how many records were whole.
    auto transfer = [&](uint32_t record, uint16_t count, bool write, uint16_t& done) -> uint8_t {
        const uint16_t size = recordSize();
        const uint16_t h = handle();
        done = 0;
        if (!files.isOpen(h)) return 1;
        uint32_t position = 0;
        files.seek(h, 0, int32_t(record * size), position);
        const uint32_t bytes = uint32_t(size) * count;
        if (uint32_t(dtaOff_) + bytes > 0x10000) return 2; // the DTA would wrap its segment
        std::vector<uint8_t> buffer(bytes, 0);
        uint32_t moved = 0;
        if (write) {
            for (uint32_t i = 0; i < bytes; ++i) buffer[i] = m.read8(dta_ + i);
            if (files.write(h, buffer.data(), bytes, moved) || moved < bytes) return 1;
            uint32_t end = record * size + bytes;
            uint32_t known = m.read16(fcb + kFileSize) | uint32_t(m.read16(fcb + kFileSize + 2))
                                                             << 16;
            if (end > known) {
                m.write16(fcb + kFileSize, uint16_t(end));
                m.write16(fcb + kFileSize + 2, uint16_t(end >> 16));
            }
            done = count;
            return 0;
        }
        files.read(h, buffer.data(), bytes, moved);
        for (uint32_t i = 0; i < bytes; ++i) m.write8(dta_ + i, i < moved ? buffer[i] : 0);
        done = uint16_t(moved / size);
        if (moved == bytes) return 0;
        if (moved % size == 0) return 1; // the end of the file, after whole records
        ++done;                          // the last record is partial, padded with zeros
        return 3;
    };
    auto current = [&]() {
        return uint32_t(m.read16(fcb + kBlock)) * 128 + m.read8(fcb + kRecord);
    };
    auto setCurrent = [&](uint32_t record) {
        m.write16(fcb + kBlock, uint16_t(record / 128));
        m.write8(fcb + kRecord, uint8_t(record % 128));
    };
    auto random = [&]() {
        uint32_t r = m.read16(fcb + kRandom) | uint32_t(m.read8(fcb + kRandom + 2)) << 16;
        if (recordSize() < 64) r |= uint32_t(m.read8(fcb + kRandom + 3)) << 24;
        return r;
    };
    auto setRandom = [&](uint32_t r) {
        m.write16(fcb + kRandom, uint16_t(r));
        m.write8(fcb + kRandom + 2, uint8_t(r >> 16));
        if (recordSize() < 64) m.write8(fcb + kRandom + 3, uint8_t(r >> 24));
    };
    switch (ah) {
    case 0x0F: {
        uint16_t h = 0;
        if (files.open(fcbName(fcb, kName), 2, h) && files.open(fcbName(fcb, kName), 0, h))
            return result(0xFF), true;
        fillOpened(h);
        return result(0), true;
    }
    case 0x10:
        if (files.isOpen(handle()) && handle() >= DosFiles::kFirstFileHandle) files.close(handle());
        return result(0), true;
    case 0x11:
    case 0x12: {
        FoundFile found;
        uint16_t e = ah == 0x11 ? files.findFirst(fcb, fcbName(fcb, kName), attributes, found)
                                : files.findNext(fcb, found);
        if (e) return result(0xFF), true;
        // The DTA gets an unopened FCB with the name found, in the FCB's form.
        uint32_t out = dta_;
        if (m.read8(fcb - 7) == 0xFF && attributes) {
            for (uint32_t i = 0; i < 7; ++i) m.write8(out + i, m.read8(fcb - 7 + i));
            out += 7;
        }
        m.write8(out, 3);
        std::string name = found.dosName;
        size_t dot = name.find('.');
        std::string base = name.substr(0, dot),
                    ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        for (uint32_t i = 0; i < 8; ++i)
            m.write8(out + 1 + i, i < base.size() ? uint8_t(base[i]) : ' ');
        for (uint32_t i = 0; i < 3; ++i)
            m.write8(out + 9 + i, i < ext.size() ? uint8_t(ext[i]) : ' ');
        m.write8(out + 12, found.attributes);
        for (uint32_t i = 13; i < 23; ++i) m.write8(out + i, 0);
        m.write16(out + 23, found.time);
        m.write16(out + 25, found.date);
        m.write16(out + 27, 0);
        m.write16(out + 29, uint16_t(found.size));
        m.write16(out + 31, uint16_t(found.size >> 16));
        return result(0), true;
    }
    case 0x13: {
        FoundFile found;
        std::vector<std::string> names;
        for (uint16_t e = files.findFirst(fcb | 0x80000000u, fcbName(fcb, kName), 0, found); !e;
             e = files.findNext(fcb | 0x80000000u, found))
            names.push_back(found.dosName);
        bool any = false;
        for (const std::string& n : names) any = files.remove(n) == 0 || any;
        return result(any ? 0 : 0xFF), true;
    }
    case 0x14:
    case 0x15: {
        uint16_t done = 0;
        uint8_t r = transfer(current(), 1, ah == 0x15, done);
        if (r == 0 || r == 3) setCurrent(current() + 1);
        return result(r), true;
    }
    case 0x16: {
        uint16_t h = 0;
        if (files.create(fcbName(fcb, kName), h)) return result(0xFF), true;
        fillOpened(h);
        return result(0), true;
    }
    case 0x17: {
        const std::string from = fcbName(fcb, kName);
        std::string to = fcbName(fcb, 0x11);
        return result(files.rename(from, to) ? 0xFF : 0), true;
    }
    case 0x21:
    case 0x22: {
        uint16_t done = 0;
        setCurrent(random());
        return result(transfer(random(), 1, ah == 0x22, done)), true;
    }
    case 0x23: {
        uint16_t h = 0;
        if (files.open(fcbName(fcb, kName), 0, h)) return result(0xFF), true;
        uint32_t size = 0;
        files.seek(h, 2, 0, size);
        files.close(h);
        const uint16_t rs = m.read16(fcb + kRecordSize);
        if (rs == 0) return result(0xFF), true;
        setRandom((size + rs - 1) / rs);
        return result(0), true;
    }
    case 0x24:
        setRandom(current());
        return true;
    case 0x27:
    case 0x28: {
        uint16_t count = cpu.reg16(CX), done = 0;
        const uint32_t at = random();
        if (ah == 0x28 && count == 0) { // the file's size becomes the random record's position
            uint32_t position = 0;
            files.seek(handle(), 0, int32_t(at * recordSize()), position);
            uint32_t moved = 0;
            files.write(handle(), nullptr, 0, moved);
            m.write16(fcb + kFileSize, uint16_t(position));
            m.write16(fcb + kFileSize + 2, uint16_t(position >> 16));
            return result(0), true;
        }
        uint8_t r = transfer(at, count, ah == 0x28, done);
        cpu.reg16(CX) = done;
        setRandom(at + done);
        setCurrent(at + done);
        return result(r), true;
    }
    default:
        return false;
    }
}

} // namespace quill::dosrun
