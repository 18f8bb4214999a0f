// Fixups: each patches a location of the image with the address of its
// target as seen from its frame; segment values become load-time relocations.
#pragma once

#include "layout.h"
#include "messages.h"
#include "object_model.h"
#include "program_image.h"
#include "symbols.h"

#include <vector>

namespace quill::link {

// Applies every fixup and sets the start address from the first module that
// gives one. Undefined names referenced are reported once per module.
void applyFixups(const std::vector<ObjectModule>& modules, const Layout& layout,
                 const std::vector<std::vector<SymbolRef>>& externs, ProgramImage& image,
                 Messages& messages);

} // namespace quill::link
