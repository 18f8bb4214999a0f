#include "debugger/core/screen_image.h"

#include "debugger/core/base64.h"

namespace dbg {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::uint32_t> ParseColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}
} // namespace

std::u32string DecodeUtf8(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 ||
            i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        char32_t code = extra == 0   ? c
                        : extra == 1 ? (c & 0x1F)
                        : extra == 2 ? (c & 0x0F)
                                     : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d =
                static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            code = code << 6 | (d & 0x3F);
        }
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += code;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::uint8_t ScreenImage::AttributeAt(int row, int column) const {
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                           static_cast<std::size_t>(column);
    return at < attributes.size() ? attributes[at] : 0x07;
}

std::uint32_t TextColour(int index) {
    static constexpr std::uint32_t kColours[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return kColours[index & 15];
}

std::optional<ScreenImage> ParseScreen(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    ScreenImage image;
    image.counter = AsInt(At(body, "counter"));
    image.changed = AsBool(At(body, "changed"));
    if (!image.changed) return image;
    image.mode = static_cast<int>(AsInt(At(body, "mode"), 3));
    image.graphics = AsString(At(body, "kind")) == "graphics";
    if (image.graphics) {
        image.width = static_cast<int>(AsInt(At(body, "width")));
        image.height = static_cast<int>(AsInt(At(body, "height")));
        if (image.width <= 0 || image.height <= 0 || image.width > 2048 || image.height > 2048)
            return std::nullopt;
        for (const Json& colour : AsArray(At(body, "palette"))) {
            const auto value = ParseColour(AsString(colour));
            if (!value) return std::nullopt;
            image.palette.push_back(*value);
        }
        std::optional<std::string> pixels = Base64Decode(AsString(At(body, "pixels")));
        if (!pixels || pixels->size() < static_cast<std::size_t>(image.width) *
                                            static_cast<std::size_t>(image.height))
            return std::nullopt;
        image.pixels = std::move(*pixels);
        return image;
    }
    image.columns = static_cast<int>(AsInt(At(body, "columns")));
    image.rows = static_cast<int>(AsInt(At(body, "rows")));
    if (image.columns <= 0 || image.rows <= 0 || image.columns > 256 || image.rows > 128)
        return std::nullopt;
    for (const Json& row : AsArray(At(body, "text"))) {
        std::u32string line = DecodeUtf8(AsString(row));
        line.resize(static_cast<std::size_t>(image.columns), U' ');
        image.text.push_back(std::move(line));
    }
    image.text.resize(static_cast<std::size_t>(image.rows),
                      std::u32string(static_cast<std::size_t>(image.columns), U' '));
    const std::string attributes = AsString(At(body, "attributes"));
    for (std::size_t i = 0; i + 1 < attributes.size(); i += 2) {
        const int high = HexDigit(attributes[i]);
        const int low = HexDigit(attributes[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        image.attributes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    image.attributes.resize(static_cast<std::size_t>(image.rows * image.columns), 0x07);
    const Json& cursor = At(body, "cursor");
    image.cursorRow = static_cast<int>(AsInt(At(cursor, "row")));
    image.cursorColumn = static_cast<int>(AsInt(At(cursor, "column")));
    image.cursorVisible = AsBool(At(cursor, "visible"), true);
    image.blink = AsBool(At(body, "blink"), true);
    return image;
}

} // namespace dbg
