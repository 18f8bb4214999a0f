// Copies every module's data to its place in the image and finds the stack.
#pragma once

#include "layout.h"
#include "object_model.h"
#include "program_image.h"

#include <vector>

namespace quill::link {

ProgramImage buildImage(const std::vector<ObjectModule>& modules, const Layout& layout);

// SS:SP at the end of the first stack segment, framed by its group if it has one.
void placeStack(const Layout& layout, ProgramImage& image);

} // namespace quill::link
