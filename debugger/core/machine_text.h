#pragma once
// How the debugger's panes write what the adapter reports: segment:offset addresses,
// memory rows of 16 bytes, the flags' two-letter codes, and the sentences of the output
// bar about the program's end or stop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbg {

struct SegOff {
    unsigned segment = 0;
    unsigned offset = 0;
};
// "0B3C:0010" (hex, either case, 1–4 digits each); nothing otherwise.
std::optional<SegOff> ParseSegOff(std::string_view text);
std::string FormatSegOff(SegOff address);
// The address `delta` bytes further, the offset wrapping within its segment.
SegOff Advance(SegOff address, unsigned delta);
// How a row of memory is labelled: an address as the adapter gives it ("0B3C:0010" or the
// linear "0x01900"), `delta` bytes on, as "0B3C:0020" or "01910"; empty for other text.
std::string AddressLabel(std::string_view address, unsigned delta);

// Two hex digits per byte, upper case.
std::string HexByte(std::uint8_t byte);
// A hex word "1A2B"; nothing for other text.
std::optional<unsigned> ParseHexWord(std::string_view text);
// A byte as the text column shows it: printable ASCII as itself, anything else '.'.
char PrintableChar(std::uint8_t byte);
// "48 65 6C 6C 6F 2C 20 77-6F 72 …" for up to 16 bytes, DEBUG's dash after the eighth.
std::string HexRow(std::string_view bytes);

// The flags in the order the panes show them, with their two codes (clear, set).
struct FlagInfo {
    const char* name;
    const char* clear;
    const char* set;
};
const std::vector<FlagInfo>& FlagTable();
// 1 for the code of a set flag, 0 for a clear one, nothing for an unknown code.
std::optional<int> FlagBit(std::string_view name, std::string_view code);
// The code that turns the flag the other way ("ZR" -> "NZ").
std::string ToggledFlagCode(std::string_view name, std::string_view code);

// The registers of the pane, in DEBUG's order.
const std::vector<std::string>& RegisterOrder();
// Names whose value differs between two stops (present in both).
std::vector<std::string>
ChangedNames(const std::vector<std::pair<std::string, std::string>>& before,
             const std::vector<std::pair<std::string, std::string>>& now);

// "程序已正常结束，返回码 0"
std::string ExitSentence(int exitCode);
// "程序在 hello.asm 第 12 行因运行错误停止：除法溢出 (divide overflow)"; without a
// source line the line part is left out.
std::string ErrorStopSentence(std::string_view fileName, int line, std::string_view description);
// The file name of a path.
std::string BaseName(std::string_view path);

} // namespace dbg
