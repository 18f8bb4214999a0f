#pragma once
// The keyboard controller behind ports 60h (the last scan code) and 64h (status).
// Each key the terminal gives becomes the scan codes a PC keyboard sends for it:
// the make code, with the shift, control or alt key around it where the character
// needs one, the E0 prefix for the grey keys, and the break code right after (a
// terminal reports no key releases). Each byte raises IRQ 1 once the one before has
// been read; the BIOS's handler gets the BIOS key code that belongs to a make code.

#include "ports.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace quill::dosrun {

class KeyboardController : public PortDevice {
public:
    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;

    // Queues the scan codes of the BIOS key `key` (scan code high, character low).
    void typeKey(uint16_t key);
    // Moves the next byte into the output buffer when the last one was read; true
    // when a new byte is there (the keyboard interrupt is due).
    bool next();
    // The BIOS key that the byte in the output buffer completes, once.
    std::optional<uint16_t> takeKey();
    bool idle() const { return queue_.empty() && !full_; }

    // The scan codes that `key` produces, as typeKey queues them.
    static std::vector<uint8_t> scanCodes(uint16_t key);

private:
    // `main` is set to the index of the make code that completes the key.
    static std::vector<uint8_t> scanCodes(uint16_t key, size_t& main);
    struct Byte {
        uint8_t code;
        std::optional<uint16_t> key;
    };
    std::deque<Byte> queue_;
    Byte current_{0, std::nullopt};
    bool full_ = false; // the output buffer holds a byte not yet read
    bool keyTaken_ = false;
    uint8_t command_ = 0;
};

} // namespace quill::dosrun
