#include "program_file.h"
#include "text/ascii.h"

#include <vector>

namespace quill::dosrun {

namespace fs = std::filesystem;

bool findProgramFile(const std::string& name, fs::path& out) {
    fs::path given(name);
    fs::path dir = given.parent_path().empty() ? fs::path(".") : given.parent_path();
    std::string base = asciiUpper(given.filename().string());
    std::vector<std::string> wanted;
    if (given.has_extension())
        wanted.push_back(base);
    else
        wanted = {base + ".COM", base + ".EXE", base};
    std::error_code ec;
    for (const std::string& w : wanted)
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (asciiUpper(entry.path().filename().string()) == w && entry.is_regular_file(ec)) {
                out = entry.path();
                return true;
            }
    return false;
}

} // namespace quill::dosrun
