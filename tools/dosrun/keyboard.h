#pragma once
// The keyboard: bytes from the terminal (or from redirected input) become BIOS key
// codes, scan code in the high byte and character in the low byte.

#include "terminal.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace dosrun {

class Keyboard {
public:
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

    // True when a key is waiting (does not block).
    bool available();
    // The next key without removing it; available() must be true.
    uint16_t peek() const { return keys_.front(); }
    // Waits for a key and removes it. At the end of redirected input it returns
    // Ctrl+Z (001Ah); when the wait is abandoned it returns 0.
    uint16_t take();
    // The end of input was reached and reads keep coming.
    bool exhausted() const { return endReads_ > 1000; }
    bool atEnd() const { return atEnd_; }
    // Puts a key into the buffer (as a program's INT 16h AH=05h does).
    void push(uint16_t key) { keys_.push_back(key); }

    // Key code for one typed character (US layout).
    static uint16_t keyForChar(uint8_t ch);

private:
    void pump(int timeoutMs);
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
    std::deque<uint16_t> keys_;
    bool atEnd_ = false;
    bool lastWasCr_ = false;
    int endReads_ = 0;
};

} // namespace dosrun
