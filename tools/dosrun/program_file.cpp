#include "program_file.h"

#include <cctype>
#include <vector>

namespace quill::dosrun {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool findProgramFile(const std::string& name, fs::path& out) {
    fs::path given(name);
    fs::path dir = given.parent_path().empty() ? fs::path(".") : given.parent_path();
    std::string base = upper(given.filename().string());
    std::vector<std::string> wanted;
    if (given.has_extension())
        wanted.push_back(base);
    else
        wanted = {base + ".COM", base + ".EXE", base};
    std::error_code ec;
    for (const std::string& w : wanted)
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (upper(entry.path().filename().string()) == w && entry.is_regular_file(ec)) {
                out = entry.path();
                return true;
            }
    return false;
}

} // namespace quill::dosrun
