// The test's private scratch folder: scripts/test-env gives every test program one
// (QUILL_TEST_SCRATCH); outside it, the system's temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace quill::test {

std::filesystem::path scratchRoot();

// An empty folder `name` under the scratch root (removed first when it exists).
std::filesystem::path freshDir(const std::string& name);

} // namespace quill::test
