#include "dos.h"

#include "bios/clock.h"
#include "cpu/cpu.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace quill::dosrun {

namespace {
constexpr uint16_t kStdin = 0, kStdout = 1, kStderr = 2;
}

void Dos::startProgram(uint16_t psp, uint16_t memoryTop) {
    psp_ = psp;
    memoryTop_ = memoryTop;
    dtaSeg_ = psp, dtaOff_ = 0x80;
    dta_ = Memory::linear(dtaSeg_, dtaOff_);
    blocks_.clear();
    blocks_.push_back({psp, uint16_t(memoryTop - psp)});
    exited_ = false;
    environmentFreed_ = false;
    // The program's name from the end of its environment: "C:\HELLO.COM" gives HELLO.
    programName_.clear();
    const uint16_t environment = env_.memory.read16At(psp, 0x2C);
    for (uint16_t i = 0; i + 3 < 0x800; ++i)
        if (env_.memory.readAt(environment, i) == 0 &&
            env_.memory.readAt(environment, uint16_t(i + 1)) == 0) {
            std::string path = readString(environment, uint16_t(i + 4));
            size_t slash = path.find_last_of("\\:");
            programName_ = path.substr(slash == std::string::npos ? 0 : slash + 1);
            programName_ = programName_.substr(0, programName_.find('.'));
            break;
        }
    installTables();
    fillStartFcbs();
    writeArena();
}

std::string Dos::readString(uint16_t seg, uint16_t off, size_t limit) const {
    std::string s;
    for (size_t i = 0; i < limit; ++i) {
        uint8_t c = env_.memory.readAt(seg, uint16_t(off + i));
        if (c == 0) break;
        s += char(c);
    }
    return s;
}

void Dos::fail(Cpu& cpu, uint16_t error) {
    cpu.reg16(AX) = error;
    cpu.setCarry(true);
}

void Dos::succeed(Cpu& cpu) {
    cpu.setCarry(false);
}

void Dos::terminate(Cpu& cpu, int code, int type) {
    if (returnToParent(cpu, code, type)) return;
    exited_ = true;
    exitCode_ = code;
    cpu.stop(Stop::Exited);
}

void Dos::output(uint8_t ch) {
    env_.video.consoleChar(ch);
}

void Dos::outputText(std::string_view text) {
    env_.video.consoleText(text);
}

uint8_t Dos::readChar(bool echo) {
    if (pendingScan_ >= 0) {
        uint8_t scan = uint8_t(pendingScan_);
        pendingScan_ = -1;
        return scan;
    }
    env_.video.refresh();
    uint16_t key = env_.keyboard.take();
    uint8_t ch = uint8_t(key);
    if (ch == 0 && key != 0) pendingScan_ = key >> 8;
    // Redirected input is not echoed (as a DOS shell with "<" does).
    if (echo && ch != 0 && env_.terminal.inputIsTerminal()) output(ch);
    return ch;
}

bool Dos::breakInWait(Cpu& cpu) {
    if (cpu.stopReason() != Stop::Interrupted) return false;
    // Back to the host call of the service stub: after the program's handler returns
    // with IRET, the same function waits again with the registers it had.
    cpu.setIp(uint16_t(cpu.ip() - 2));
    breakInWait_ = true;
    return true;
}

void Dos::bufferedInput(Cpu& cpu) {
    const uint16_t seg = cpu.seg(DS), off = cpu.reg16(DX);
    const unsigned room = env_.memory.readAt(seg, off);
    if (room == 0) return;
    std::string line;
    env_.video.refresh();
    for (;;) {
        uint16_t key = env_.keyboard.take();
        uint8_t ch = uint8_t(key);
        if (breakInWait(cpu)) return;
        if (key == 0 || cpu.stopReason() != Stop::Running) break; // wait abandoned
        if (ch == 0x1A && env_.keyboard.atEnd()) break;
        if (ch == '\r') break;
        if (ch == 8) {
            eraseTyped(line);
            continue;
        }
        if (ch == 0x1B) {
            // Esc drops the line: DOS marks it with a backslash and goes on below.
            output('\\'), output('\r'), output('\n');
            line.clear();
            continue;
        }
        if (ch == 0) continue; // extended keys have no place in a line
        if (line.size() + 1 >= room) {
            output(7);
            continue;
        }
        line += char(ch);
        output(ch);
    }
    output('\r'); // DOS echoes the CR alone; the program prints its own line feed
    env_.memory.writeAt(seg, uint16_t(off + 1), uint8_t(line.size()));
    for (size_t i = 0; i < line.size(); ++i)
        env_.memory.writeAt(seg, uint16_t(off + 2 + i), uint8_t(line[i]));
    env_.memory.writeAt(seg, uint16_t(off + 2 + line.size()), '\r');
}

void Dos::eraseTyped(std::string& line) {
    if (line.empty()) return;
    size_t n = env_.codepage ? env_.codepage->lastCharacterLength(line) : 1;
    std::string last = line.substr(line.size() - n);
    line.erase(line.size() - n);
    int columns = env_.codepage ? env_.codepage->columnsOf(last) : 1;
    for (int i = 0; i < columns; ++i) output(8);
    for (int i = 0; i < columns; ++i) output(' ');
    for (int i = 0; i < columns; ++i) output(8);
}

uint16_t Dos::deviceRead(Cpu& cpu, uint16_t handle, uint32_t address, uint16_t count) {
    if (handle != kStdin) return 0;
    if (!env_.terminal.inputIsTerminal() && lineBuffer_.empty()) {
        // Redirected, standard input is a file: CX bytes as they are, CR LF included.
        std::string bytes = env_.keyboard.readBytes(count);
        for (size_t i = 0; i < bytes.size(); ++i)
            env_.memory.write8(address + uint32_t(i), uint8_t(bytes[i]));
        return uint16_t(bytes.size());
    }
    if (lineBuffer_.empty()) {
        // The console gives a whole line, ended by CR LF.
        env_.video.refresh();
        std::string line;
        bool ended = false;
        for (;;) {
            uint16_t key = env_.keyboard.take();
            uint8_t ch = uint8_t(key);
            if (breakInWait(cpu)) {
                // The typed part goes; the read starts again after the handler.
                return 0;
            }
            if (key == 0 || cpu.stopReason() != Stop::Running) break;
            if (ch == 0x1A && env_.keyboard.atEnd()) {
                ended = true;
                break;
            }
            if (ch == '\r') {
                line += "\r\n";
                if (env_.terminal.inputIsTerminal()) output('\r'), output('\n');
                break;
            }
            if (ch == 8 && env_.terminal.inputIsTerminal()) {
                eraseTyped(line);
                continue;
            }
            if (ch == 0) continue;
            line += char(ch);
            if (env_.terminal.inputIsTerminal()) output(ch);
        }
        if (ended && line.empty()) return 0;
        lineBuffer_ = line;
    }
    uint16_t n = uint16_t(std::min<size_t>(count, lineBuffer_.size()));
    for (uint16_t i = 0; i < n; ++i) env_.memory.write8(address + i, uint8_t(lineBuffer_[i]));
    lineBuffer_.erase(0, n);
    return n;
}

uint16_t Dos::deviceWrite(uint16_t handle, uint32_t address, uint16_t count) {
    if (handle == kStdout) {
        std::string text(count, '\0');
        for (uint16_t i = 0; i < count; ++i) text[i] = char(env_.memory.read8(address + i));
        outputText(text);
    } else if (handle == kStderr) {
        std::string text;
        for (uint16_t i = 0; i < count; ++i) text += char(env_.memory.read8(address + i));
        env_.terminal.writeError(text);
    }
    return count; // AUX and PRN swallow everything
}

void Dos::findResult(uint16_t error, Cpu& cpu, const FoundFile& found) {
    if (error) return fail(cpu, error);
    Memory& m = env_.memory;
    m.write8(dta_ + 0x15, found.attributes);
    m.write16(dta_ + 0x16, found.time);
    m.write16(dta_ + 0x18, found.date);
    m.write16(dta_ + 0x1A, uint16_t(found.size));
    m.write16(dta_ + 0x1C, uint16_t(found.size >> 16));
    for (size_t i = 0; i < 13; ++i)
        m.write8(dta_ + 0x1E + uint32_t(i), i < found.dosName.size() ? found.dosName[i] : 0);
    cpu.reg16(AX) = 0;
    succeed(cpu);
}

uint16_t Dos::largestFree() const {
    uint16_t best = 0;
    uint16_t at = psp_;
    for (const Block& b : blocks_) {
        if (b.segment > at) best = std::max<uint16_t>(best, uint16_t(b.segment - at - 1));
        at = uint16_t(b.segment + b.paragraphs);
    }
    if (memoryTop_ > at + 1) best = std::max<uint16_t>(best, uint16_t(memoryTop_ - at - 1));
    return best;
}

void Dos::memoryService(Cpu& cpu, uint8_t function) {
    // Blocks are kept here, not as arena headers in memory; each allocation leaves
    // one paragraph free before it, where DOS would keep its header.
    if (function == 0x48) {
        uint16_t want = cpu.reg16(BX);
        uint16_t at = psp_;
        for (size_t i = 0; i <= blocks_.size(); ++i) {
            uint16_t start = uint16_t(at + 1);
            uint16_t limit = i < blocks_.size() ? blocks_[i].segment : memoryTop_;
            if (i > 0 && limit > start && uint32_t(limit - start) >= want) {
                blocks_.insert(blocks_.begin() + long(i), Block{start, want});
                cpu.reg16(AX) = start;
                return succeed(cpu);
            }
            if (i < blocks_.size()) at = uint16_t(blocks_[i].segment + blocks_[i].paragraphs);
        }
        cpu.reg16(BX) = largestFree();
        return fail(cpu, doserr::NotEnoughMemory);
    }
    uint16_t seg = cpu.seg(ES);
    auto it = std::find_if(blocks_.begin(), blocks_.end(),
                           [seg](const Block& b) { return b.segment == seg; });
    if (it == blocks_.end()) return fail(cpu, doserr::InvalidBlock);
    if (function == 0x49) {
        if (it == blocks_.begin()) return fail(cpu, doserr::InvalidBlock);
        blocks_.erase(it);
        return succeed(cpu);
    }
    uint16_t want = cpu.reg16(BX);
    uint32_t limit = (it + 1 != blocks_.end()) ? (it + 1)->segment - 1u : memoryTop_;
    if (uint32_t(seg) + want > limit) {
        cpu.reg16(BX) = uint16_t(limit - seg);
        return fail(cpu, doserr::NotEnoughMemory);
    }
    it->paragraphs = want;
    if (it == blocks_.begin()) env_.memory.write16At(psp_, 2, uint16_t(seg + want));
    succeed(cpu);
}

void Dos::int21(Cpu& cpu) {
    Memory& m = env_.memory;
    DosFiles& files = env_.files;
    const uint8_t ah = cpu.ah();
    const uint8_t al = cpu.al();
    const uint16_t ds = cpu.seg(DS), dx = cpu.reg16(DX);
    if (systemService(cpu) || fcbService(cpu)) return;
    switch (ah) {
    case 0x00:
        return terminate(cpu, 0);
    case 0x01:
    case 0x08: {
        const uint8_t ch = readChar(ah == 0x01);
        if (!breakInWait(cpu)) cpu.reg8(AL) = ch;
        return;
    }
    case 0x02:
        output(cpu.reg8(DL));
        cpu.reg8(AL) = cpu.reg8(DL);
        return;
    case 0x06:
        if (cpu.reg8(DL) != 0xFF) {
            output(cpu.reg8(DL));
            cpu.reg8(AL) = cpu.reg8(DL);
            return;
        }
        env_.video.refresh();
        if (pendingScan_ >= 0 || env_.keyboard.available()) {
            cpu.reg8(AL) = readChar(false);
            cpu.setFlag(flag::ZF, false);
        } else {
            cpu.reg8(AL) = 0;
            cpu.setFlag(flag::ZF, true);
        }
        return;
    case 0x07: {
        // This read does not look for Ctrl+C: it is a key like any other.
        uint8_t ch = readChar(false);
        if (cpu.stopReason() == Stop::Interrupted) {
            Terminal::interruptRequested().store(false);
            cpu.resume();
            ch = 0x03;
        }
        cpu.reg8(AL) = ch;
        return;
    }
    case 0x09: {
        std::string text;
        for (uint32_t i = 0; i < 0x10000; ++i) {
            uint8_t c = m.readAt(ds, uint16_t(dx + i));
            if (c == '$') break;
            text += char(c);
        }
        outputText(text);
        cpu.reg8(AL) = '$';
        return;
    }
    case 0x0A:
        return bufferedInput(cpu);
    case 0x0B:
        env_.video.refresh();
        cpu.reg8(AL) = (pendingScan_ >= 0 || env_.keyboard.available()) ? 0xFF : 0x00;
        return;
    case 0x0C:
        while (env_.terminal.inputIsTerminal() && env_.keyboard.available()) env_.keyboard.take();
        pendingScan_ = -1;
        if (al == 0x01 || al == 0x06 || al == 0x07 || al == 0x08 || al == 0x0A) {
            cpu.reg8(AH) = al;
            int21(cpu);
            return;
        }
        return;
    case 0x0D:
        return;
    case 0x0E:
        cpu.reg8(AL) = 3;
        return; // drives A: to C:
    case 0x19:
        cpu.reg8(AL) = 2;
        return; // C:
    case 0x1A:
        dtaSeg_ = ds, dtaOff_ = dx;
        dta_ = Memory::linear(ds, dx);
        return;
    case 0x25:
        m.write16(uint32_t(al) * 4, dx);
        m.write16(uint32_t(al) * 4 + 2, ds);
        return;
    case 0x2A: {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        cpu.reg16(CX) = uint16_t(tm.tm_year + 1900);
        cpu.reg8(DH) = uint8_t(tm.tm_mon + 1);
        cpu.reg8(DL) = uint8_t(tm.tm_mday);
        cpu.reg8(AL) = uint8_t(tm.tm_wday);
        return;
    }
    case 0x2B:
    case 0x2D:
        cpu.reg8(AL) = 0;
        return; // the host's clock is not the program's to set
    case 0x2C: {
        struct timeval tv {};
        gettimeofday(&tv, nullptr);
        std::tm tm{};
        localtime_r(&tv.tv_sec, &tm);
        cpu.reg8(CH) = uint8_t(tm.tm_hour);
        cpu.reg8(CL) = uint8_t(tm.tm_min);
        cpu.reg8(DH) = uint8_t(tm.tm_sec);
        cpu.reg8(DL) = uint8_t(tv.tv_usec / 10000);
        return;
    }
    case 0x2F:
        cpu.setSeg(ES, dtaSeg_);
        cpu.reg16(BX) = dtaOff_;
        return;
    case 0x30:
        cpu.reg16(AX) = 0x0005;               // DOS 5.0
        cpu.reg16(BX) = al == 1 ? 0 : 0xFF00; // BH: the maker, FFh for Microsoft
        cpu.reg16(CX) = 0;
        return;
    case 0x33:
        if (al == 0) cpu.reg8(DL) = 0;
        return;
    case 0x35:
        cpu.reg16(BX) = m.read16(uint32_t(al) * 4);
        cpu.setSeg(ES, m.read16(uint32_t(al) * 4 + 2));
        return;
    case 0x36:
        if (cpu.reg8(DL) > 3) {
            cpu.reg16(AX) = 0xFFFF;
            return;
        }
        cpu.reg16(AX) = 64;    // sectors per cluster
        cpu.reg16(BX) = 32000; // free clusters
        cpu.reg16(CX) = 512;   // bytes per sector
        cpu.reg16(DX) = 65000; // clusters
        return;
    case 0x39:
    case 0x3A:
    case 0x3B: {
        std::string name = readString(ds, dx);
        uint16_t e = ah == 0x39   ? files.makeDirectory(name)
                     : ah == 0x3A ? files.removeDirectory(name)
                                  : files.changeDirectory(name);
        return e ? fail(cpu, e) : succeed(cpu);
    }
    case 0x3C:
    case 0x3D: {
        uint16_t handle = 0;
        std::string name = readString(ds, dx);
        uint16_t e = ah == 0x3C ? files.create(name, handle) : files.open(name, al, handle);
        if (e) return fail(cpu, e);
        cpu.reg16(AX) = handle;
        return succeed(cpu);
    }
    case 0x3E: {
        uint16_t h = cpu.reg16(BX);
        if (h < DosFiles::kFirstFileHandle && !files.isOpen(h)) {
            closedDevices_.insert(h);
            return succeed(cpu);
        }
        uint16_t e = files.close(h);
        return e ? fail(cpu, e) : succeed(cpu);
    }
    case 0x3F:
    case 0x40: {
        uint16_t h = cpu.reg16(BX), count = cpu.reg16(CX);
        uint32_t address = Memory::linear(ds, dx);
        if (h < DosFiles::kFirstFileHandle && !files.isOpen(h)) {
            if (closedDevices_.count(h)) return fail(cpu, doserr::InvalidHandle);
            const uint16_t n =
                ah == 0x3F ? deviceRead(cpu, h, address, count) : deviceWrite(h, address, count);
            if (breakInWait_) return; // AX stays for the read to come
            cpu.reg16(AX) = n;
            return succeed(cpu);
        }
        if (files.deviceOf(h) == Device::Console) { // CON opened by name
            const uint16_t n = ah == 0x3F ? deviceRead(cpu, kStdin, address, count)
                                          : deviceWrite(kStdout, address, count);
            if (breakInWait_) return;
            cpu.reg16(AX) = n;
            return succeed(cpu);
        }
        // The buffer is copied through a staging area: it may wrap at 1 MB.
        std::vector<uint8_t> buffer(count);
        uint32_t done = 0;
        uint16_t e;
        if (ah == 0x3F) {
            e = files.read(h, buffer.data(), count, done);
            for (uint32_t i = 0; i < done; ++i) m.write8(address + i, buffer[i]);
        } else {
            for (uint32_t i = 0; i < count; ++i) buffer[i] = m.read8(address + i);
            e = files.write(h, buffer.data(), count, done);
        }
        if (e) return fail(cpu, e);
        cpu.reg16(AX) = uint16_t(done);
        return succeed(cpu);
    }
    case 0x41: {
        uint16_t e = files.remove(readString(ds, dx));
        return e ? fail(cpu, e) : succeed(cpu);
    }
    case 0x42: {
        uint16_t h = cpu.reg16(BX);
        if (h < DosFiles::kFirstFileHandle) {
            cpu.reg16(AX) = 0, cpu.reg16(DX) = 0;
            return succeed(cpu);
        }
        int32_t offset = int32_t((uint32_t(cpu.reg16(CX)) << 16) | dx);
        uint32_t pos = 0;
        uint16_t e = files.seek(h, al, offset, pos);
        if (e) return fail(cpu, e);
        cpu.reg16(AX) = uint16_t(pos);
        cpu.reg16(DX) = uint16_t(pos >> 16);
        return succeed(cpu);
    }
    case 0x43: {
        uint16_t attributes = 0;
        uint16_t e = files.getAttributes(readString(ds, dx), attributes);
        if (e) return fail(cpu, e);
        if (al == 0) cpu.reg16(CX) = attributes;
        return succeed(cpu); // setting attributes is accepted and has no effect
    }
    case 0x44: {
        uint16_t h = cpu.reg16(BX);
        if (al != 0 && al != 1) {
            if (ioctl(cpu)) return;
            break;
        }
        if (h < DosFiles::kFirstFileHandle && !files.isOpen(h)) {
            if (al == 0) {
                uint16_t info = 0x80C0;
                if (h == kStdin) info |= 0x01;
                if (h == kStdout) info |= 0x02;
                cpu.reg16(DX) = info;
            }
            return succeed(cpu);
        }
        if (!files.isOpen(h)) return fail(cpu, doserr::InvalidHandle);
        if (al == 0) {
            switch (files.deviceOf(h)) {
            case Device::None:
                cpu.reg16(DX) = 0x0002;
                break; // a file on drive C:
            case Device::Console:
                cpu.reg16(DX) = 0x80C3;
                break;
            case Device::Null:
                cpu.reg16(DX) = 0x80C4;
                break;
            default:
                cpu.reg16(DX) = 0x80C0;
                break;
            }
        }
        return succeed(cpu);
    }
    case 0x45: {
        uint16_t h = cpu.reg16(BX), copy = 0;
        if (h < DosFiles::kFirstFileHandle) {
            cpu.reg16(AX) = h; // devices keep their number: writes still reach them
            return succeed(cpu);
        }
        uint16_t e = files.duplicate(h, copy);
        if (e) return fail(cpu, e);
        cpu.reg16(AX) = copy;
        return succeed(cpu);
    }
    case 0x46: {
        uint16_t h = cpu.reg16(BX), target = cpu.reg16(CX);
        if (h < DosFiles::kFirstFileHandle && closedDevices_.count(h))
            return fail(cpu, doserr::InvalidHandle);
        uint16_t e = files.duplicateTo(h, target);
        if (e) return fail(cpu, e);
        closedDevices_.erase(target);
        return succeed(cpu);
    }
    case 0x47: {
        if (cpu.reg8(DL) != 0 && cpu.reg8(DL) != 3) return fail(cpu, doserr::InvalidDrive);
        std::string dir = files.currentDirectory();
        uint16_t si = cpu.reg16(SI);
        for (size_t i = 0; i <= dir.size() && i < 64; ++i)
            m.writeAt(ds, uint16_t(si + i), i < dir.size() ? uint8_t(dir[i]) : 0);
        cpu.reg16(AX) = 0x0100;
        return succeed(cpu);
    }
    case 0x48:
    case 0x49:
    case 0x4A:
        if (ah == 0x49 && cpu.seg(ES) == m.read16At(psp_, 0x2C) && !environmentFreed_) {
            environmentFreed_ = true; // a program may give back its environment
            succeed(cpu);
        } else {
            memoryService(cpu, ah);
        }
        writeArena();
        return;
    case 0x4C:
        return terminate(cpu, al);
    case 0x4B:
        return exec(cpu);
    case 0x4D:
        cpu.reg16(AX) = childCode_; // given once, as DOS gives it
        childCode_ = 0;
        return;
    case 0x4E: {
        FoundFile found;
        uint16_t e = files.findFirst(dta_, readString(ds, dx), uint8_t(cpu.reg16(CX)), found);
        return findResult(e, cpu, found);
    }
    case 0x4F: {
        FoundFile found;
        uint16_t e = files.findNext(dta_, found);
        return findResult(e, cpu, found);
    }
    case 0x50:
        return;
    case 0x51:
    case 0x62:
        cpu.reg16(BX) = psp_;
        return;
    case 0x54:
        cpu.reg8(AL) = 0;
        return;
    case 0x56: {
        std::string from = readString(ds, dx);
        std::string to = readString(cpu.seg(ES), cpu.reg16(DI));
        uint16_t e = files.rename(from, to);
        return e ? fail(cpu, e) : succeed(cpu);
    }
    case 0x57: {
        uint16_t h = cpu.reg16(BX);
        if (al == 0) {
            uint16_t time = 0, date = 0;
            uint16_t e = files.fileTime(h, time, date);
            if (e) return fail(cpu, e);
            cpu.reg16(CX) = time;
            cpu.reg16(DX) = date;
            return succeed(cpu);
        }
        if (al == 1) {
            uint16_t e = files.setFileTime(h, cpu.reg16(CX), dx);
            return e ? fail(cpu, e) : succeed(cpu);
        }
        break;
    }
    default:
        break;
    }
    if (noted_.insert(ah).second) {
        char text[96];
        std::snprintf(text, sizeof text, "INT 21h function %02Xh is not supported", ah);
        env_.note(text);
    }
    fail(cpu, doserr::InvalidFunction);
}

} // namespace quill::dosrun
