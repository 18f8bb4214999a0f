#include "keyboard.h"

#include "cpu/cpu.h"
#include "devices/kbc.h"
#include "devices/pic.h"

#include <cctype>
#include <cstring>
#include <string>

namespace quill::dosrun {

namespace {

uint8_t scanForChar(uint8_t c) {
    static const char* const kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                        "\\zxcvbnm,./"};
    static const char* const kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                           "|ZXCVBNM<>?"};
    static const uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ') return 0x39;
    if (c == 0x1B) return 0x01;
    if (c == '\r') return 0x1C;
    if (c == 0x08) return 0x0E;
    if (c == '\t') return 0x0F;
    if (c >= 1 && c <= 26) c = uint8_t('a' + c - 1); // Ctrl+letter
    if (c == 0x1C) c = '\\';                         // Ctrl+backslash
    if (c == 0x1D) c = ']';                          // Ctrl+]
    for (int row = 0; row < 4; ++row) {
        if (const char* p = std::strchr(kRows[row], c); p && c)
            return uint8_t(kFirst[row] + (p - kRows[row]));
        if (const char* p = std::strchr(kShifted[row], c); p && c)
            return uint8_t(kFirst[row] + (p - kShifted[row]));
    }
    return 0;
}

} // namespace

uint16_t Keyboard::keyForChar(uint8_t ch) {
    return uint16_t((scanForChar(ch) << 8) | ch);
}

namespace {

constexpr uint32_t kHead = 0x41A, kTail = 0x41C, kStart = 0x480, kEnd = 0x482;

// The ring's bounds (offsets from 0040:0000), the BIOS's own when a program has set
// nonsense there.
void ringBounds(const Memory& m, uint16_t& start, uint16_t& end) {
    start = m.read16(kStart);
    end = m.read16(kEnd);
    if (start < 0x1E || end <= start || end > 0xFE || (end - start) % 2) start = 0x1E, end = 0x3E;
}

} // namespace

bool Keyboard::hasKey() const {
    if (bios_ && bios_->read16(kHead) != bios_->read16(kTail)) return true;
    return !keys_.empty();
}

uint16_t Keyboard::front() const {
    if (bios_ && bios_->read16(kHead) != bios_->read16(kTail))
        return bios_->read16(0x400 + bios_->read16(kHead));
    return keys_.front();
}

void Keyboard::popFront() {
    if (bios_ && bios_->read16(kHead) != bios_->read16(kTail)) {
        uint16_t start = 0, end = 0;
        ringBounds(*bios_, start, end);
        uint16_t head = uint16_t(bios_->read16(kHead) + 2);
        bios_->write16(kHead, head >= end ? start : head);
        return;
    }
    keys_.pop_front();
}

bool Keyboard::push(uint16_t key) {
    if (!bios_) {
        keys_.push_back(key);
        return true;
    }
    uint16_t start = 0, end = 0;
    ringBounds(*bios_, start, end);
    const uint16_t tail = bios_->read16(kTail);
    uint16_t next = uint16_t(tail + 2);
    if (next >= end) next = start;
    if (next == bios_->read16(kHead)) return false; // full: the PC beeps and drops it
    bios_->write16(0x400 + tail, key);
    bios_->write16(kTail, next);
    return true;
}

bool Keyboard::available() {
    if (!hasKey()) cook();
    if (!hasKey()) {
        pump(0);
        cook();
        if (service_) service_();
    }
    return hasKey();
}

uint16_t Keyboard::take() {
    for (;;) {
        if (!hasKey()) cook();
        if (hasKey()) break;
        if (atEnd_) {
            ++endReads_;
            return 0x001A;
        }
        terminal_.flush();
        pump(kPollMilliseconds);
        cook();
        if (service_) service_();
        if (!hasKey() && idle_ && !idle_()) return 0;
    }
    uint16_t k = front();
    popFront();
    return k;
}

std::string Keyboard::readBytes(size_t count) {
    std::string out;
    while (out.size() < count) {
        if (raw_.empty()) {
            if (atEnd_) break;
            pump(40);
            if (raw_.empty() && !atEnd_ && idle_ && !idle_()) break;
            continue;
        }
        out += char(raw_.front());
        raw_.pop_front();
    }
    return out;
}

void Keyboard::cook() {
    while (keys_.empty() && !raw_.empty()) {
        uint8_t c = raw_.front();
        raw_.pop_front();
        byteToKey(c);
    }
}

void Keyboard::byteToKey(uint8_t c) {
    if (c == '\n') {
        // CR LF and a lone LF both end a line with one Enter.
        bool skip = lastWasCr_;
        lastWasCr_ = false;
        if (!skip) deliver(0x1C0D);
        return;
    }
    lastWasCr_ = c == '\r';
    if (c == 0x7F) c = 0x08; // terminals send DEL for Backspace
    deliver(keyForChar(c));
}

void Keyboard::pump(int timeoutMs) {
    const bool typed = terminal_.inputIsTerminal();
    for (;;) {
        int c = terminal_.readByte(timeoutMs);
        if (c == -2) {
            atEnd_ = true;
            return;
        }
        if (c < 0) return;
        timeoutMs = 0;
        if (!typed) {
            // Redirected input stays bytes until a key is asked for: a read of the
            // handle takes them as they are.
            raw_.push_back(uint8_t(c));
            continue;
        }
        if (c == 0x1B) {
            decodeEscape();
            continue;
        }
        if (c >= 0xC0 && codepage_) {
            typedCharacter(uint8_t(c));
            continue;
        }
        byteToKey(uint8_t(c));
    }
}

void Keyboard::typedCharacter(uint8_t lead) {
    // A character the terminal sends as UTF-8 reaches the program in its code page.
    std::string utf8(1, char(lead));
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    while (utf8.size() < length) {
        int c = terminal_.readByte(20);
        if (c < 0) break;
        if ((c & 0xC0) != 0x80) {
            byteToKey(uint8_t(c)); // a broken sequence: what follows stands for itself
            break;
        }
        utf8 += char(c);
    }
    for (char b : codepage_->fromTyped(utf8)) deliver(uint16_t(uint8_t(b)));
}

void Keyboard::decodeEscape() {
    // Terminal sequences: ESC [ A, ESC O P, ESC [ 1 5 ~ ... A lone ESC is the Esc key.
    std::string seq;
    for (;;) {
        int c = terminal_.readByte(seq.empty() ? 30 : 10);
        if (c < 0) break;
        seq += char(c);
        if (seq.size() == 1 && c != '[' && c != 'O') break;
        if (seq.size() > 1 && ((c >= 'A' && c <= 'Z') || c == '~' || (c >= 'a' && c <= 'z'))) break;
        if (seq.size() > 8) break;
    }
    if (seq.empty()) {
        deliver(0x011B);
        return;
    }
    struct Entry {
        const char* seq;
        uint16_t key;
    };
    static const Entry kKeys[] = {
        {"[A", 0x4800},   {"[B", 0x5000},   {"[C", 0x4D00},   {"[D", 0x4B00},   {"[H", 0x4700},
        {"[F", 0x4F00},   {"OH", 0x4700},   {"OF", 0x4F00},   {"[1~", 0x4700},  {"[4~", 0x4F00},
        {"[2~", 0x5200},  {"[3~", 0x5300},  {"[5~", 0x4900},  {"[6~", 0x5100},  {"OP", 0x3B00},
        {"OQ", 0x3C00},   {"OR", 0x3D00},   {"OS", 0x3E00},   {"[11~", 0x3B00}, {"[12~", 0x3C00},
        {"[13~", 0x3D00}, {"[14~", 0x3E00}, {"[15~", 0x3F00}, {"[17~", 0x4000}, {"[18~", 0x4100},
        {"[19~", 0x4200}, {"[20~", 0x4300}, {"[21~", 0x4400}, {"[23~", 0x8500}, {"[24~", 0x8600},
    };
    for (const Entry& e : kKeys)
        if (seq == e.seq) {
            deliver(e.key);
            return;
        }
    if (seq.size() == 1) {
        // Alt+key arrives as ESC followed by the key. Alt with a letter, a digit, minus
        // or equals has a BIOS code of its own (scan code, character 0); any other
        // key is Esc and then the key.
        uint8_t c = uint8_t(seq[0]);
        uint8_t scan = scanForChar(uint8_t(std::tolower(c)));
        if (std::isalpha(c) && scan) return deliver(uint16_t(scan << 8));
        if (c >= '1' && c <= '9') return deliver(uint16_t((0x78 + (c - '1')) << 8));
        if (c == '0') return deliver(0x8100);
        if (c == '-') return deliver(0x8200);
        if (c == '=') return deliver(0x8300);
        deliver(0x011B);
        deliver(keyForChar(c));
    }
}

void Keyboard::int16(Cpu& cpu) {
    Memory& memory = cpu.memory();
    switch (cpu.ah()) {
    case 0x00:
    case 0x10: {
        if (refresh_) refresh_();
        uint16_t key = take();
        cpu.reg16(AX) = key;
        return;
    }
    case 0x01:
    case 0x11:
        if (available()) {
            idlePolls_ = 0;
            cpu.reg16(AX) = peek();
            cpu.setFlag(flag::ZF, false);
        } else {
            cpu.setFlag(flag::ZF, true);
            // A program that polls a keyboard whose input has ended would spin for ever.
            if (atEnd() && ++idlePolls_ > 100000) {
                cpu.faultText = "standard input ended while the program waits for a key";
                cpu.stop(Stop::Fault);
            }
        }
        return;
    case 0x02: // the shift state
        cpu.reg8(AL) = memory.read8(0x417);
        return;
    case 0x12:
        cpu.reg16(AX) = uint16_t(memory.read8(0x418) << 8 | memory.read8(0x417));
        return;
    case 0x05:
        cpu.reg8(AL) = push(cpu.reg16(CX)) ? 0 : 1; // 1: the buffer is full
        return;
    default:
        return;
    }
}

void Keyboard::int09(Cpu& cpu, KeyboardController& controller, Pic& pic) {
    Memory& memory = cpu.memory();
    const uint8_t code = controller.in(0x60);
    // The shift state follows Shift, Ctrl and Alt.
    static const struct {
        uint8_t scan, bit;
    } kShifts[] = {{0x36, 0x01}, {0x2A, 0x02}, {0x1D, 0x04}, {0x38, 0x08}};
    for (const auto& k : kShifts)
        if ((code & 0x7F) == k.scan) {
            uint8_t flags = memory.read8(0x417);
            memory.write8(0x417, uint8_t((code & 0x80) ? flags & ~k.bit : flags | k.bit));
        }
    if (auto key = controller.takeKey()) push(*key);
    pic.endOfInterrupt(1);
}

} // namespace quill::dosrun
