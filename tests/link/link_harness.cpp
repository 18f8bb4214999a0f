#include "link_harness.h"

#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

namespace quill::link::test {

namespace fs = std::filesystem;

ToolRun runIn(const fs::path& dir, const std::string& command) {
    const quill::test::ShellResult result = quill::test::runShell(command, dir, true);
    return {result.exitCode, result.output};
}

ToolRun runLinker(const fs::path& dir, const std::string& args) {
    return runIn(dir, "'" QUILL_BIN_DIR "/tlink.exe' " + args);
}

ToolRun runNasm(const fs::path& dir, const std::string& name, const std::string& source) {
    writeFile(dir / (name + ".asm"), source);
    return runIn(dir, "nasm -f obj " + name + ".asm -o " + name + ".obj");
}

void nasmObject(const fs::path& dir, const std::string& name, const std::string& source) {
    ToolRun run = runNasm(dir, name, source);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

SessionFolder::SessionFolder(DosboxSession& session, const std::string& folder)
    : dir(session.dir() / folder), session_(&session), folder_(folder) {
    fs::create_directories(dir);
}

void SessionFolder::nasm(const std::string& name, const std::string& source) {
    ToolRun run = runNasm(dir, name, source);
    if (run.exitCode != 0) assemblyErrors += name + ":\n" + run.output;
}

void SessionFolder::tasm(const std::string& name, const std::string& source,
                         const std::string& label) {
    writeFile(dir / (name + ".asm"), source);
    ToolRun run = runIn(dir, "'" QUILL_BIN_DIR "/tasm.exe' " + name + ".asm");
    if (!fs::exists(dir / (name + ".obj")))
        assemblyErrors += (label.empty() ? name : label) + ":\n" + run.output;
}

void SessionFolder::link(const std::string& args) {
    links_[args] = runLinker(dir, args);
}

void SessionFolder::run(const std::string& program, const std::string& input) {
    runs_[program] = session_->add({program, input, folder_});
}

const std::string& SessionFolder::output(const std::string& program) const {
    return session_->output(runs_.at(program));
}

std::optional<MzFields> readMzFields(const std::vector<uint8_t>& file) {
    if (file.size() < 0x1C || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
    auto w = [&](size_t at) { return uint16_t(file[at] | (file[at + 1] << 8)); };
    return MzFields{w(2),  w(4),  w(6),  w(8),  w(10), w(12), w(14),
                    w(16), w(18), w(20), w(22), w(24), w(26)};
}

} // namespace quill::link::test
