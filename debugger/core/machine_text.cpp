#include "debugger/core/machine_text.h"

#include <cstdio>

namespace dbg {

namespace {
std::optional<unsigned> ParseHex(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}
} // namespace

std::optional<SegOff> ParseSegOff(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto segment = ParseHex(text.substr(0, colon), 4);
    const auto offset = ParseHex(text.substr(colon + 1), 4);
    if (!segment || !offset) return std::nullopt;
    return SegOff{*segment, *offset};
}

std::string FormatSegOff(SegOff address) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X:%04X", address.segment & 0xFFFF,
                  address.offset & 0xFFFF);
    return buffer;
}

SegOff Advance(SegOff address, unsigned delta) {
    return {address.segment, (address.offset + delta) & 0xFFFF};
}

std::string AddressLabel(std::string_view address, unsigned delta) {
    if (const auto segOff = ParseSegOff(address)) return FormatSegOff(Advance(*segOff, delta));
    if (address.size() > 2 && address[0] == '0' && (address[1] == 'x' || address[1] == 'X')) {
        const std::string_view digits = address.substr(2);
        if (digits.empty() || digits.size() > 8) return {};
        unsigned long value = 0;
        for (const char c : digits) {
            const auto digit = ParseHex(std::string_view(&c, 1), 1);
            if (!digit) return {};
            value = value << 4 | *digit;
        }
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%05lX", value + delta);
        return buffer;
    }
    return {};
}

std::string HexByte(std::uint8_t byte) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02X", byte);
    return buffer;
}

std::optional<unsigned> ParseHexWord(std::string_view text) {
    return ParseHex(text, 4);
}

char PrintableChar(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

std::string HexRow(std::string_view bytes) {
    std::string row;
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
        if (i) row += i == 8 ? '-' : ' ';
        row += HexByte(static_cast<std::uint8_t>(bytes[i]));
    }
    return row;
}

const std::vector<FlagInfo>& FlagTable() {
    static const std::vector<FlagInfo> kFlags = {
        {"OF", "NV", "OV"}, {"DF", "UP", "DN"}, {"IF", "DI", "EI"}, {"SF", "PL", "NG"},
        {"ZF", "NZ", "ZR"}, {"AF", "NA", "AC"}, {"PF", "PO", "PE"}, {"CF", "NC", "CY"},
    };
    return kFlags;
}

std::optional<int> FlagBit(std::string_view name, std::string_view code) {
    for (const FlagInfo& flag : FlagTable()) {
        if (name != flag.name) continue;
        if (code == flag.set) return 1;
        if (code == flag.clear) return 0;
    }
    return std::nullopt;
}

std::string ToggledFlagCode(std::string_view name, std::string_view code) {
    for (const FlagInfo& flag : FlagTable())
        if (name == flag.name) return code == flag.set ? flag.clear : flag.set;
    return std::string(code);
}

const std::vector<std::string>& RegisterOrder() {
    static const std::vector<std::string> kOrder = {"AX", "BX", "CX", "DX", "SP", "BP", "SI",
                                                    "DI", "DS", "ES", "SS", "CS", "IP"};
    return kOrder;
}

std::vector<std::string>
ChangedNames(const std::vector<std::pair<std::string, std::string>>& before,
             const std::vector<std::pair<std::string, std::string>>& now) {
    std::vector<std::string> changed;
    for (const auto& [name, value] : now)
        for (const auto& [oldName, oldValue] : before)
            if (oldName == name && oldValue != value) changed.push_back(name);
    return changed;
}

std::string ExitSentence(int exitCode) {
    return "程序已正常结束，返回码 " + std::to_string(exitCode);
}

std::string ErrorStopSentence(std::string_view fileName, int line, std::string_view description) {
    std::string text = "程序";
    if (line > 0) text += "在 " + std::string(fileName) + " 第 " + std::to_string(line) + " 行";
    text += "因运行错误停止：";
    text += description;
    return text;
}

std::string BaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace dbg
