#pragma once
// The names R and R F take: registers by name, and each flag's two states.

#include "cpu/cpu.h"

#include <cstdint>

namespace quill::debug {

struct RegisterName {
    const char* name;
    int reg; // >= 0 a general register, -1 - segment for segments, kIpRegister for IP
};

constexpr int kIpRegister = -10;

inline constexpr RegisterName kRegisters[] = {
    {"AX", quill::dosrun::AX},
    {"BX", quill::dosrun::BX},
    {"CX", quill::dosrun::CX},
    {"DX", quill::dosrun::DX},
    {"SP", quill::dosrun::SP},
    {"BP", quill::dosrun::BP},
    {"SI", quill::dosrun::SI},
    {"DI", quill::dosrun::DI},
    {"ES", -1 - quill::dosrun::ES},
    {"CS", -1 - quill::dosrun::CS},
    {"SS", -1 - quill::dosrun::SS},
    {"DS", -1 - quill::dosrun::DS},
    {"FS", -1 - quill::dosrun::FS},
    {"GS", -1 - quill::dosrun::GS},
    {"IP", kIpRegister},
    {"PC", kIpRegister},
};

struct FlagName {
    const char* set;
    const char* clear;
    uint32_t bit;
};

inline constexpr FlagName kFlags[] = {
    {"OV", "NV", quill::dosrun::flag::OF}, {"DN", "UP", quill::dosrun::flag::DF},
    {"EI", "DI", quill::dosrun::flag::IF}, {"NG", "PL", quill::dosrun::flag::SF},
    {"ZR", "NZ", quill::dosrun::flag::ZF}, {"AC", "NA", quill::dosrun::flag::AF},
    {"PE", "PO", quill::dosrun::flag::PF}, {"CY", "NC", quill::dosrun::flag::CF},
};

} // namespace quill::debug
