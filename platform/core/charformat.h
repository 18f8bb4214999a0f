#pragma once
// A character-format record for the editor: which attributes to apply (dwMask), the
// on/off effects, height in twips, baseline offset, colour, character set, pitch and
// family, and the face name. Plain data, no toolkit: the colouring engine builds these and
// the editor widget's adapter turns them into its own styles.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

using COLORREF = std::uint32_t; // 0x00BBGGRR

constexpr COLORREF RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF color) {
    return color & 0xFF;
}
constexpr std::uint8_t GetGValue(COLORREF color) {
    return (color >> 8) & 0xFF;
}
constexpr std::uint8_t GetBValue(COLORREF color) {
    return (color >> 16) & 0xFF;
}

// dwMask bits: which fields of the record an application takes effect with.
constexpr std::uint32_t CFM_BOLD = 0x00000001;
constexpr std::uint32_t CFM_ITALIC = 0x00000002;
constexpr std::uint32_t CFM_UNDERLINE = 0x00000004;
constexpr std::uint32_t CFM_STRIKEOUT = 0x00000008;
constexpr std::uint32_t CFM_PROTECTED = 0x00000010;
constexpr std::uint32_t CFM_CHARSET = 0x08000000;
constexpr std::uint32_t CFM_OFFSET = 0x10000000;
constexpr std::uint32_t CFM_FACE = 0x20000000;
constexpr std::uint32_t CFM_COLOR = 0x40000000;
constexpr std::uint32_t CFM_SIZE = 0x80000000;

// dwEffects bits.
constexpr std::uint32_t CFE_BOLD = 0x00000001;
constexpr std::uint32_t CFE_ITALIC = 0x00000002;
constexpr std::uint32_t CFE_UNDERLINE = 0x00000004;
constexpr std::uint32_t CFE_STRIKEOUT = 0x00000008;
constexpr std::uint32_t CFE_PROTECTED = 0x00000010;
constexpr std::uint32_t CFE_AUTOCOLOR = 0x40000000;

constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::size_t LF_FACESIZE = 32;

struct CHARFORMAT {
    std::uint32_t cbSize = 60;
    std::uint32_t dwMask = 0;
    std::uint32_t dwEffects = 0;
    std::int32_t yHeight = 0; // twips (1/20 point)
    std::int32_t yOffset = 0; // twips, positive raises the baseline
    COLORREF crTextColor = 0;
    std::uint8_t bCharSet = 0;
    std::uint8_t bPitchAndFamily = 0;
    char szFaceName[LF_FACESIZE] = {}; // NUL-terminated

    std::string_view FaceName() const { return {szFaceName, ::strnlen(szFaceName, LF_FACESIZE)}; }
    // Copies the name, cut to fit, always NUL-terminated. The name is UTF-8: a character that
    // the cut would split is left out whole.
    void SetFaceName(std::string_view name) {
        std::size_t count = name.size() < LF_FACESIZE - 1 ? name.size() : LF_FACESIZE - 1;
        if (count < name.size())
            while (count > 0 && (static_cast<unsigned char>(name[count]) & 0xC0) == 0x80) --count;
        std::memcpy(szFaceName, name.data(), count);
        std::memset(szFaceName + count, 0, LF_FACESIZE - count);
    }
};
static_assert(sizeof(CHARFORMAT) == 60, "the record keeps its 60-byte layout");

inline bool operator==(const CHARFORMAT& a, const CHARFORMAT& b) {
    return a.cbSize == b.cbSize && a.dwMask == b.dwMask && a.dwEffects == b.dwEffects &&
           a.yHeight == b.yHeight && a.yOffset == b.yOffset && a.crTextColor == b.crTextColor &&
           a.bCharSet == b.bCharSet && a.bPitchAndFamily == b.bPitchAndFamily &&
           a.FaceName() == b.FaceName();
}
