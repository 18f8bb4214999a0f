// Whole-file reads and writes for tests: bytes in, bytes out, no text conversion.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quill::test {

std::string readFile(const std::filesystem::path& path); // empty when it cannot be read
std::vector<uint8_t> readBytes(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::filesystem::path& path);

} // namespace quill::test
