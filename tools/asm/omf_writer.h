// Writes an ObjectModule as a 16-bit OMF object file (the Intel/Microsoft relocatable
// object format): THEADR, COMENT, LNAMES, SEGDEF, GRPDEF, EXTDEF, PUBDEF, LEDATA with
// FIXUPP, LIDATA for long runs of one byte value, MODEND. Every record stays within
// 1024 bytes and carries its checksum.
#pragma once

#include "object_module.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quill::asm86 {

inline constexpr size_t kMaxRecordBytes = 1024;

std::vector<uint8_t> writeOmf(const ObjectModule& module, const std::string& translator);

} // namespace quill::asm86
