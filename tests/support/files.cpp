/*
 * Each read or write opens its own binary stream, moves the whole content and closes it on return,
 * so calls share no state. The stream's state is not looked at: a file that cannot be opened reads
 * as empty, just as an empty one does.
 */
#include "files.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace quill::test {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool fileExists(const std::filesystem::path& path) {
    // With the error_code overload a failed lookup gives false instead of an exception.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace quill::test
