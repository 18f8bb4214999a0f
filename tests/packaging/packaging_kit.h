// What the packaging tests share: the build tree, the tools they need, quoting for the
// shell, and a package's or a folder's files as a table of paths.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quill::test {

inline const std::filesystem::path kBuildDir = QUILL_BUILD_DIR;

// Points TMPDIR at a folder in the scratch folder, for the tools that leave files in the
// temporary folder (lintian does).
void keepTemporaryFilesInScratch();

// The first of `tools` that is not on PATH; empty when all are.
std::string missingTool(const std::vector<std::string>& tools);

std::string shellQuote(const std::string& text);

// A file as a listing shows it: its mode ("-rwxr-xr-x", "lrwxrwxrwx", ...), its owner
// ("root/root") and, for a link, what it points at.
struct ListedFile {
    std::string mode, owner, target;
    bool operator==(const ListedFile&) const = default;
};

// `dpkg-deb --contents` output by path ("/usr/bin/quill"), folders included.
std::map<std::string, ListedFile> parseDebContents(const std::string& listing);

// Every file and link under `root` (not the folders), by path relative to it.
std::vector<std::string> filesUnder(const std::filesystem::path& root);

} // namespace quill::test
