// The map file: the segment list, optionally the publics by name and by
// value, and the entry point.
#pragma once

#include "layout.h"
#include "object_model.h"
#include "program_image.h"

#include <string>
#include <vector>

namespace quill::link {

std::string writeMapFile(const std::vector<ObjectModule>& modules, const Layout& layout,
                         const ProgramImage& image, bool withPublics);

} // namespace quill::link
