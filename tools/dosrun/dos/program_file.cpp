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
    // A name in the case it was typed wins over the same name in another case (HELLO.EXE
    // beside hello.exe); without an extension the stem must be as typed.
    const std::string typed = given.filename().string();
    auto exact = [&](const std::string& found) {
        return given.has_extension() ? found == typed : found.compare(0, typed.size(), typed) == 0;
    };
    std::error_code ec;
    for (const std::string& w : wanted) {
        fs::path loose;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::string entryName = entry.path().filename().string();
            if (asciiUpper(entryName) != w || !entry.is_regular_file(ec)) continue;
            if (exact(entryName)) {
                out = entry.path();
                return true;
            }
            if (loose.empty()) loose = entry.path();
        }
        if (!loose.empty()) {
            out = loose;
            return true;
        }
    }
    return false;
}

} // namespace quill::dosrun
