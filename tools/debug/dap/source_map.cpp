#include "source_map.h"

#include <algorithm>

namespace quill::dap {

namespace fs = std::filesystem;

void SourceMap::clear() {
    files_.clear();
    lines_.clear();
    symbols_.clear();
}

bool SourceMap::load(const fs::path& program, uint16_t loadSegment, std::string& error) {
    clear();
    (void)program;
    (void)loadSegment;
    error = "no debug information";
    return false;
}

const LineEntry* SourceMap::lineAt(uint32_t linear) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), linear,
                               [](uint32_t a, const LineEntry& e) { return a < e.linear; });
    if (it == lines_.begin()) return nullptr;
    const LineEntry& e = *(it - 1);
    // A line's code ends where the next line's begins (or 256 bytes on, at most).
    uint32_t end = it != lines_.end() ? it->linear : e.linear + 256;
    if (linear >= end || linear - e.linear > 0xFFFF) return nullptr;
    return &e;
}

const LineEntry* SourceMap::lineStartingAt(uint32_t linear) const {
    auto it = std::lower_bound(lines_.begin(), lines_.end(), linear,
                               [](const LineEntry& e, uint32_t a) { return e.linear < a; });
    return it != lines_.end() && it->linear == linear ? &*it : nullptr;
}

const LineEntry* SourceMap::firstLineAtOrAfter(int file, int line) const {
    const LineEntry* best = nullptr;
    for (const LineEntry& e : lines_)
        if (e.file == file && e.line >= line &&
            (!best || e.line < best->line || (e.line == best->line && e.linear < best->linear)))
            best = &e;
    return best;
}

int SourceMap::fileIndex(const std::string& path) const {
    std::error_code ec;
    fs::path wanted = fs::weakly_canonical(path, ec);
    for (size_t i = 0; i < files_.size(); ++i)
        if (fs::weakly_canonical(files_[i], ec) == wanted) return int(i);
    std::string name = fs::path(path).filename().string();
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (size_t i = 0; i < files_.size(); ++i)
        if (lower(fs::path(files_[i]).filename().string()) == lower(name)) return int(i);
    return -1;
}

const Symbol* SourceMap::symbolAt(uint16_t segment, uint16_t offset) const {
    for (const Symbol& s : symbols_)
        if (s.segment == segment && s.offset == offset) return &s;
    return nullptr;
}

const Symbol* SourceMap::findSymbol(const std::string& upperName) const {
    for (const Symbol& s : symbols_) {
        std::string n = s.name;
        for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (n == upperName) return &s;
    }
    return nullptr;
}

} // namespace quill::dap
