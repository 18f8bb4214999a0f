// What the linker tests share: a private folder per test, the real programs
// from the bin folder (tlink.exe, and nasm and DOSBox as outside oracles),
// and reading the fields of a written MZ header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quill::link::test {

std::filesystem::path freshDir(const std::string& name);
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);
std::vector<uint8_t> readBytes(const std::filesystem::path& path);

struct ToolRun {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs a shell command line in dir.
ToolRun runIn(const std::filesystem::path& dir, const std::string& command);
// Runs bin/tlink.exe with args in dir.
ToolRun runLinker(const std::filesystem::path& dir, const std::string& args);

bool haveNasm();
bool haveDosbox();
// Assembles dir/name.asm (text given) with nasm into dir/name.obj.
void nasmObject(const std::filesystem::path& dir, const std::string& name,
                const std::string& source);

// Runs each program (8.3 names in dir) in one headless DOSBox session, with
// standard input from the file named inputs[i] when given; returns what each
// wrote to standard output.
std::vector<std::string> runInDosbox(const std::filesystem::path& dir,
                                     const std::vector<std::string>& programs,
                                     const std::vector<std::string>& inputs = {});

struct MzFields {
    uint16_t lastPageBytes, pages, relocations, headerParagraphs, minAlloc, maxAlloc, ss, sp,
        checksum, ip, cs, relocationTable, overlay;
};
std::optional<MzFields> readMzFields(const std::vector<uint8_t>& file);

} // namespace quill::link::test
