#pragma once
// The machine's one megabyte of real-mode memory, as one flat array, with the cache of
// code decoded from it: every write here drops the blocks decoded from what it changes.

#include "code_cache.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace quill::dosrun {

// One byte of emulated memory. A distinct type rather than a character type, so that
// the compiler knows a store to emulated memory cannot change the processor's own
// registers and need not reload them after every store.
enum class Cell : uint8_t {};

class Memory {
public:
    static constexpr uint32_t kSize = 1u << 20;
    static constexpr uint32_t kMask = kSize - 1;

    Memory() : bytes_(kSize + 16, Cell(0)) {}

    // Raw access for the screen code, which only touches video memory; any other
    // writer must use the write functions, which drop code decoded from the bytes.
    uint8_t* data() { return reinterpret_cast<uint8_t*>(bytes_.data()); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
    Cell* cells() { return bytes_.data(); }

    static uint32_t linear(uint16_t segment, uint16_t offset) {
        return ((uint32_t(segment) << 4) + offset) & kMask;
    }

    uint8_t read8(uint32_t address) const { return uint8_t(bytes_[address & kMask]); }
    void write8(uint32_t address, uint8_t value) {
        address &= kMask;
        bytes_[address] = Cell(value);
        if (code_.marks()[address] != CodeMark::None) [[unlikely]]
            code_.written(address);
    }
    uint16_t read16(uint32_t address) const {
        return uint16_t(read8(address) | (read8(address + 1) << 8));
    }
    void write16(uint32_t address, uint16_t value) {
        write8(address, uint8_t(value));
        write8(address + 1, uint8_t(value >> 8));
    }

    uint8_t readAt(uint16_t segment, uint16_t offset) const {
        return read8(linear(segment, offset));
    }
    void writeAt(uint16_t segment, uint16_t offset, uint8_t value) {
        write8(linear(segment, offset), value);
    }
    // Word access inside one segment: the high byte of a word at offset FFFFh comes
    // from offset 0 of the same segment.
    uint16_t read16At(uint16_t segment, uint16_t offset) const {
        return uint16_t(readAt(segment, offset) | (readAt(segment, uint16_t(offset + 1)) << 8));
    }
    void write16At(uint16_t segment, uint16_t offset, uint16_t value) {
        writeAt(segment, offset, uint8_t(value));
        writeAt(segment, uint16_t(offset + 1), uint8_t(value >> 8));
    }

    void clear() {
        std::memset(bytes_.data(), 0, bytes_.size());
        code_.clear();
    }

    CodeCache& codeCache() { return code_; }

private:
    std::vector<Cell> bytes_;
    CodeCache code_;
};

} // namespace quill::dosrun
