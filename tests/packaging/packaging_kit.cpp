#include "packaging_kit.h"

#include "support/process.h"
#include "support/scratch.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace quill::test {

void keepTemporaryFilesInScratch() {
    const std::filesystem::path dir = freshDir("tmp");
    ::setenv("TMPDIR", dir.c_str(), 1);
}

std::string missingTool(const std::vector<std::string>& tools) {
    for (const std::string& tool : tools)
        if (!onPath(tool)) return tool;
    return {};
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::map<std::string, ListedFile> parseDebContents(const std::string& listing) {
    // drwxr-xr-x root/root         0 2027-01-03 23:54 ./usr/bin/
    // lrwxrwxrwx root/root         0 2027-01-03 23:54 ./usr/bin/quill -> ../lib/quill/quill
    std::map<std::string, ListedFile> files;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        ListedFile file;
        std::string size, date, time, path;
        if (!(fields >> file.mode >> file.owner >> size >> date >> time >> path)) continue;
        std::string arrow;
        if (fields >> arrow && arrow == "->") fields >> file.target;
        if (path.rfind("./", 0) == 0) path.erase(0, 1);
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        files[path] = file;
    }
    return files;
}

std::vector<std::string> filesUnder(const std::filesystem::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_symlink() || !entry.is_directory())
            files.push_back(entry.path().lexically_relative(root).string());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace quill::test
