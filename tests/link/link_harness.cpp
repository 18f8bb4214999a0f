#include "link_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace quill::link::test {

namespace fs = std::filesystem;

fs::path freshDir(const std::string& name) {
    const char* scratch = std::getenv("QUILL_TEST_SCRATCH");
    fs::path root = scratch ? fs::path(scratch) : fs::temp_directory_path() / "quill-link-tests";
    fs::path dir = root / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

ToolRun runIn(const fs::path& dir, const std::string& command) {
    std::string line = "cd '" + dir.string() + "' && " + command + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ToolRun runLinker(const fs::path& dir, const std::string& args) {
    return runIn(dir, "'" QUILL_BIN_DIR "/tlink.exe' " + args);
}

static bool onPath(const char* program) {
    std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

bool haveNasm() {
    static bool present = onPath("nasm");
    return present;
}

bool haveDosbox() {
    static bool present = onPath("dosbox");
    return present;
}

void nasmObject(const fs::path& dir, const std::string& name, const std::string& source) {
    writeText(dir / (name + ".asm"), source);
    ToolRun run = runIn(dir, "nasm -f obj " + name + ".asm -o " + name + ".obj");
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

std::vector<std::string> runInDosbox(const fs::path& dir, const std::vector<std::string>& programs,
                                     const std::vector<std::string>& inputs) {
    // One batch file for all programs: DOSBox takes only a few -c commands,
    // and CALL brings control back for the final exit.
    std::string batch;
    for (size_t i = 0; i < programs.size(); ++i) {
        std::string input = i < inputs.size() && !inputs[i].empty() ? " < " + inputs[i] : "";
        batch += programs[i] + input + " > OUT" + std::to_string(i) + ".TXT\r\n";
    }
    writeText(dir / "RUNALL.BAT", batch);
    fs::path home = dir / ".dosbox-home";
    fs::create_directories(home);
    std::string command = "HOME='" + home.string() +
                          "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox "
                          "-c 'mount c \"" +
                          dir.string() + "\"' -c c: -c 'CALL RUNALL.BAT' -c exit >/dev/null";
    runIn(dir, command);
    std::vector<std::string> outputs;
    for (size_t i = 0; i < programs.size(); ++i) {
        std::vector<uint8_t> bytes = readBytes(dir / ("OUT" + std::to_string(i) + ".TXT"));
        outputs.emplace_back(bytes.begin(), bytes.end());
    }
    return outputs;
}

std::optional<MzFields> readMzFields(const std::vector<uint8_t>& file) {
    if (file.size() < 0x1C || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
    auto w = [&](size_t at) { return uint16_t(file[at] | (file[at + 1] << 8)); };
    return MzFields{w(2),  w(4),  w(6),  w(8),  w(10), w(12), w(14),
                    w(16), w(18), w(20), w(22), w(24), w(26)};
}

} // namespace quill::link::test
