// The whole link: reads the command line's files, resolves, lays out, fixes
// up and writes the program (and map file). Returns the program's exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quill::link {

int runLinker(const std::vector<std::string>& args, std::ostream& out);

} // namespace quill::link
