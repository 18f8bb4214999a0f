/*
 * Turns the public symbols of a linker map into two tables, name to address and linear address to
 * name, for lookups both ways. Loading clears both tables first, so labels of an earlier program
 * do not survive. Names are stored in upper case for searching but keep the map's spelling for
 * display.
 */
#include "map_labels.h"
#include "text/ascii.h"

#include <cstdio>
#include <fstream>

namespace quill::debug {

namespace fs = std::filesystem;

namespace {

// Labels are found by linear address, whatever segment the caller counts from.
uint32_t key(Address a) {
    // 1234:0010 and 1235:0000 both give 12350; the mask wraps sums past 1 MB back to 0.
    return ((uint32_t(a.segment) << 4) + a.offset) & 0xFFFFF;
}

} // namespace

void MapLabels::load(const fs::path& program, uint16_t imageSegment) {
    clear();
    fs::path dir = program.parent_path().empty() ? fs::path(".") : program.parent_path();
    std::string wanted = asciiUpper(program.stem().string() + ".MAP");
    std::error_code ec;
    fs::path map;
    // With ec, a folder that cannot be opened gives no entries instead of an exception.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (asciiUpper(e.path().filename().string()) == wanted) map = e.path();
    if (map.empty()) return;
    std::ifstream in(map);
    std::string line;
    bool inPublics = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("Publics by Name") != std::string::npos) {
            inPublics = true;
            continue;
        }
        if (line.find("Publics by Value") != std::string::npos) break;
        if (!inPublics) continue;
        unsigned frame = 0, offset = 0;
        char name[128];
        if (std::sscanf(line.c_str(), " %4X:%4X %127s", &frame, &offset, name) != 3) continue;
        // Map frames count from the image's start: frame 0002 in an image at 1010 becomes segment
        // 1012.
        Address a{uint16_t(imageSegment + frame), uint16_t(offset)};
        byName_[asciiUpper(name)] = a;
        // The first name at an address stays, since emplace does not replace.
        byAddress_.emplace(key(a), name);
    }
}

bool MapLabels::find(const std::string& upperName, Address& at) const {
    auto it = byName_.find(upperName);
    if (it == byName_.end()) return false;
    at = it->second;
    return true;
}

std::optional<std::string> MapLabels::at(Address a) const {
    auto it = byAddress_.find(key(a));
    if (it == byAddress_.end()) return std::nullopt;
    return it->second;
}

} // namespace quill::debug
