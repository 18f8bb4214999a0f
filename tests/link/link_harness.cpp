#include "link_harness.h"

#include "support/dosbox.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cctype>

namespace quill::link::test {

namespace fs = std::filesystem;

fs::path freshDir(const std::string& name) {
    return quill::test::freshDir(name);
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    quill::test::writeBytes(path, bytes);
}

void writeText(const fs::path& path, const std::string& text) {
    quill::test::writeFile(path, text);
}

std::vector<uint8_t> readBytes(const fs::path& path) {
    return quill::test::readBytes(path);
}

ToolRun runIn(const fs::path& dir, const std::string& command) {
    const quill::test::ShellResult result = quill::test::runShell(command, dir, true);
    return {result.exitCode, result.output};
}

ToolRun runLinker(const fs::path& dir, const std::string& args) {
    return runIn(dir, "'" QUILL_BIN_DIR "/tlink.exe' " + args);
}

bool haveNasm() {
    static const bool present = quill::test::onPath("nasm");
    return present;
}

bool haveDosbox() {
    return quill::test::haveDosbox();
}

void nasmObject(const fs::path& dir, const std::string& name, const std::string& source) {
    writeText(dir / (name + ".asm"), source);
    ToolRun run = runIn(dir, "nasm -f obj " + name + ".asm -o " + name + ".obj");
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

static bool sameDosName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> runInDosbox(const fs::path& dir, const std::vector<std::string>& programs,
                                     const std::vector<std::string>& inputs) {
    std::vector<quill::test::DosboxRun> runs;
    for (size_t i = 0; i < programs.size(); ++i) {
        std::string input;
        if (i < inputs.size() && !inputs[i].empty()) {
            // A DOS name: the file may lie there in any case.
            for (const fs::directory_entry& entry : fs::directory_iterator(dir))
                if (sameDosName(entry.path().filename().string(), inputs[i]))
                    input = quill::test::readFile(entry.path());
        }
        runs.push_back({programs[i], input, ""});
    }
    return quill::test::runInDosbox(dir, runs, 120);
}

std::optional<MzFields> readMzFields(const std::vector<uint8_t>& file) {
    if (file.size() < 0x1C || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
    auto w = [&](size_t at) { return uint16_t(file[at] | (file[at + 1] << 8)); };
    return MzFields{w(2),  w(4),  w(6),  w(8),  w(10), w(12), w(14),
                    w(16), w(18), w(20), w(22), w(24), w(26)};
}

} // namespace quill::link::test
