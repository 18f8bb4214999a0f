// Register names of the 8086 and the 386 additions.
#pragma once

#include <cstdint>
#include <string_view>

namespace quill::asm86 {

// St: a coprocessor stack register, ST (0) or ST(i).
enum class RegKind : uint8_t { None, Gp8, Gp16, Gp32, Seg, St };

struct RegInfo {
    RegKind kind = RegKind::None;
    int number = -1; // encoding number; segment registers: ES 0, CS 1, SS 2, DS 3, FS 4, GS 5
};

// Case-blind: "ax", "AX" and "Ax" are the same register.
RegInfo lookupRegister(std::string_view name);

inline constexpr int kRegBX = 3, kRegBP = 5, kRegSI = 6, kRegDI = 7;
inline constexpr int kSegES = 0, kSegCS = 1, kSegSS = 2, kSegDS = 3, kSegFS = 4, kSegGS = 5;

const char* registerName(RegKind kind, int number);

} // namespace quill::asm86
