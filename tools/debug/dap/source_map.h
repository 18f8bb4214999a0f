#pragma once
// The source lines and named data of the loaded program, from its debug information,
// as addresses in the machine.

#include "expression.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quill::dap {

struct LineEntry {
    int file = 0;
    int line = 0;
    uint16_t segment = 0; // absolute, as loaded
    uint16_t offset = 0;
    uint32_t linear = 0;
};

class SourceMap {
public:
    // Reads the debug information beside `program`, loaded at `loadSegment`, which
    // starts in `codeSegment`; false (with `error`) when there is none or it is bad.
    bool load(const std::filesystem::path& program, uint16_t loadSegment, uint16_t codeSegment,
              std::string& error);
    void clear();

    const std::vector<std::string>& files() const { return files_; }
    const std::vector<Symbol>& symbols() const { return symbols_; }
    bool empty() const { return lines_.empty(); }

    // The line whose code holds `linear`; null outside all lines.
    const LineEntry* lineAt(uint32_t linear) const;
    // A line's first instruction is at exactly `linear`.
    const LineEntry* lineStartingAt(uint32_t linear) const;
    // The first line at or after `line` of `file` that has code.
    const LineEntry* firstLineAtOrAfter(int file, int line) const;
    // The file index of a client's path (compared by full path, then by name); -1.
    int fileIndex(const std::string& path) const;
    const Symbol* symbolAt(uint16_t segment, uint16_t offset) const;
    const Symbol* findSymbol(const std::string& upperName) const;

private:
    std::vector<std::string> files_; // full paths
    std::vector<LineEntry> lines_;   // by address
    std::vector<Symbol> symbols_;
};

} // namespace quill::dap
