/*
 * Picks the folder tests write to and hands out emptied subfolders of it, reading the environment
 * anew on each call.
 */
#include "scratch.h"

#include <cstdlib>

namespace quill::test {

std::filesystem::path scratchRoot() {
    const char* scratch = std::getenv("QUILL_TEST_SCRATCH");
    // A variable set to nothing counts as unset.
    return scratch && *scratch ? std::filesystem::path(scratch)
                               : std::filesystem::temp_directory_path();
}

std::filesystem::path freshDir(const std::string& name) {
    const std::filesystem::path dir = scratchRoot() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace quill::test
