#pragma once
// Finding the program a command line names, as DOS does: the name as given, or with .COM
// or .EXE added, matched against the folder's files without regard to case.

#include <filesystem>
#include <string>

namespace quill::dosrun {

// The file found, as a path in the named folder ("./NAME.COM" for a bare name); false
// when there is none.
bool findProgramFile(const std::string& name, std::filesystem::path& out);

} // namespace quill::dosrun
