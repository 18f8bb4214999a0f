// The map file: the segment list, optionally the publics by name and by
// value and the source line numbers, and the entry point.
#pragma once

#include "layout.h"
#include "object_model.h"
#include "program_image.h"

#include <string>
#include <vector>

namespace quill::link {

// `lineNumbers`: the line-number blocks (/l), placed before the entry point.
std::string writeMapFile(const std::vector<ObjectModule>& modules, const Layout& layout,
                         const ProgramImage& image, bool withPublics,
                         const std::string& lineNumbers = {});

} // namespace quill::link
