// The modules' source lines and symbols placed in the linked program: addresses
// as a debugger counts them (paragraphs from the start of the load image, relative
// to the group when the segment is in one), source files numbered across modules.
// They become the debug-info file (/v) and the map's line numbers (/l).
#pragma once

#include "debug_info.h"
#include "layout.h"
#include "object_model.h"

#include <string>
#include <vector>

namespace quill::link {

struct PlacedLine {
    int module = 0;
    int moduleFile = 1; // the module's own file number
    int file = 1;       // the program's file number
    int line = 0;
    int segment = 0; // linked segment
    uint16_t frame = 0;
    uint32_t offset = 0;
};

struct DebugTables {
    std::vector<std::string> files; // program file n is files[n - 1]
    std::vector<PlacedLine> lines;  // module by module, each in its records' order
};

// `programFile` is the program being written: a source file named relative to an
// object in another folder is named relative to the program's folder instead.
DebugTables placeDebugTables(const std::vector<ObjectModule>& modules, const Layout& layout,
                             const std::string& programFile);

// The debug-info file's table for the program named `programName`.
DebugInfo debugInfoFor(const std::vector<ObjectModule>& modules, const Layout& layout,
                       const DebugTables& tables, const std::string& programName);

// The map file's "Line numbers for ..." blocks, one per module, source file and
// segment with lines.
std::string lineNumbersForMap(const std::vector<ObjectModule>& modules, const Layout& layout,
                              const DebugTables& tables);

} // namespace quill::link
