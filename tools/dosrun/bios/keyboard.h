#pragma once
// The keyboard: bytes from the terminal (or from redirected input) become BIOS key
// codes, scan code in the high byte and character in the low byte; the BIOS keyboard
// services (INT 16h) and the keyboard interrupt's handler (INT 09h) over them.

#include "cpu/memory.h"
#include "host/codepage.h"
#include "host/terminal.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace quill::dosrun {

class Cpu;
class KeyboardController;
class Pic;

class Keyboard {
public:
    // How long a wait for a key looks at the input before the idle call.
    static constexpr int kPollMilliseconds = 40;

    explicit Keyboard(Terminal& terminal) : terminal_(terminal) {}

    // Called while a read waits; returning false abandons the wait.
    void setIdle(std::function<bool()> idle) { idle_ = std::move(idle); }
    // With a sink, typed keys go to it (the keyboard controller) instead of straight
    // into the buffer; `service` then runs the keyboard interrupt, whose handler puts
    // them into the buffer with push().
    void setSink(std::function<void(uint16_t)> sink, std::function<void()> service) {
        sink_ = std::move(sink);
        service_ = std::move(service);
    }
    // Takes in what the terminal has typed so far (without waiting).
    void poll() { pump(0); }
    // Typed characters beyond ASCII arrive in this code page.
    void setCodepage(Codepage* codepage) { codepage_ = codepage; }
    // For redirected input: up to `count` bytes as they are, fewer only at the end of
    // the input (or when the wait is abandoned).
    std::string readBytes(size_t count);

    // True when a key is waiting (does not block).
    bool available();
    // The next key without removing it; available() must be true.
    uint16_t peek() const { return front(); }
    // Waits for a key and removes it. At the end of redirected input it returns
    // Ctrl+Z (001Ah); when the wait is abandoned it returns 0.
    uint16_t take();
    // The end of input was reached and reads keep coming.
    bool exhausted() const { return endReads_ > 1000; }
    bool atEnd() const { return atEnd_ && raw_.empty(); }
    // Puts a key into the buffer (as the BIOS keyboard handler and a program's INT 16h
    // AH=05h do); false when the BIOS buffer is full and the key is lost.
    bool push(uint16_t key);
    // With `memory`, the buffer is the BIOS's ring at 0040:001Eh (head at 40:1Ah, tail at
    // 40:1Ch), which programs read and empty themselves; without, a queue of its own.
    void useBiosBuffer(Memory* memory) { bios_ = memory; }

    // A key typed by other means than the terminal (a debugger's client), taken the
    // way a typed key is.
    void type(uint16_t key) { deliver(key); }

    // Key code for one typed character (US layout).
    static uint16_t keyForChar(uint8_t ch);

    // Called before INT 16h waits for a key, to bring the screen up to date.
    void setRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
    // INT 16h: read or look at a key, the shift state, put a key into the buffer.
    void int16(Cpu& cpu);
    // INT 09h, the handler of the keyboard interrupt (IRQ 1): the byte the controller
    // holds at port 60h, the shift state at 0040:0017h that follows it, and the key
    // it completes into the buffer.
    void int09(Cpu& cpu, KeyboardController& controller, Pic& pic);

private:
    void pump(int timeoutMs);
    void cook();
    bool hasKey() const;
    uint16_t front() const;
    void popFront();
    void byteToKey(uint8_t c);
    void typedCharacter(uint8_t lead);
    void decodeEscape();

    Terminal& terminal_;
    void deliver(uint16_t key) {
        if (sink_)
            sink_(key);
        else
            keys_.push_back(key);
    }

    std::function<bool()> idle_;
    std::function<void(uint16_t)> sink_;
    std::function<void()> service_;
    std::function<void()> refresh_;
    std::deque<uint16_t> keys_;
    std::deque<uint8_t> raw_; // redirected input not yet turned into keys
    Codepage* codepage_ = nullptr;
    Memory* bios_ = nullptr;
    bool atEnd_ = false;
    bool lastWasCr_ = false;
    int endReads_ = 0;
    uint64_t idlePolls_ = 0; // INT 16h AH=01h finding no key at the end of the input
};

} // namespace quill::dosrun
