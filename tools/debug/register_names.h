#pragma once
// The names R and R F take: registers by name, and each flag's two states.

#include "cpu.h"

#include <cstdint>

namespace quill::debug {

struct RegisterName {
    const char* name;
    int reg; // >= 0 a general register, -1 - segment for segments, kIpRegister for IP
};

constexpr int kIpRegister = -10;

inline constexpr RegisterName kRegisters[] = {
    {"AX", dosrun::AX},      {"BX", dosrun::BX},      {"CX", dosrun::CX},
    {"DX", dosrun::DX},      {"SP", dosrun::SP},      {"BP", dosrun::BP},
    {"SI", dosrun::SI},      {"DI", dosrun::DI},      {"ES", -1 - dosrun::ES},
    {"CS", -1 - dosrun::CS}, {"SS", -1 - dosrun::SS}, {"DS", -1 - dosrun::DS},
    {"FS", -1 - dosrun::FS}, {"GS", -1 - dosrun::GS}, {"IP", kIpRegister},
    {"PC", kIpRegister},
};

struct FlagName {
    const char* set;
    const char* clear;
    uint32_t bit;
};

inline constexpr FlagName kFlags[] = {
    {"OV", "NV", dosrun::flag::OF}, {"DN", "UP", dosrun::flag::DF}, {"EI", "DI", dosrun::flag::IF},
    {"NG", "PL", dosrun::flag::SF}, {"ZR", "NZ", dosrun::flag::ZF}, {"AC", "NA", dosrun::flag::AF},
    {"PE", "PO", dosrun::flag::PF}, {"CY", "NC", dosrun::flag::CF},
};

} // namespace quill::debug
