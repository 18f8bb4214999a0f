// What the linker tests share: a private folder per test, the real programs
// from the bin folder (tlink.exe, and nasm and DOSBox as outside oracles),
// and reading the fields of a written MZ header.
#pragma once

#include "support/dosbox.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quill::link::test {

using quill::test::freshDir;
using quill::test::readBytes;
using quill::test::writeBytes;
using quill::test::writeFile;

struct ToolRun {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs a shell command line in dir.
ToolRun runIn(const std::filesystem::path& dir, const std::string& command);
// Runs bin/tlink.exe with args in dir.
ToolRun runLinker(const std::filesystem::path& dir, const std::string& args);

using quill::test::haveDosbox;
using quill::test::haveNasm;
// Assembles dir/name.asm (text given) with nasm into dir/name.obj.
ToolRun runNasm(const std::filesystem::path& dir, const std::string& name,
                const std::string& source);
// The same, failing the test when nasm fails.
void nasmObject(const std::filesystem::path& dir, const std::string& name,
                const std::string& source);

// The programs of a test program's tests run in one DOSBox session (its start-up costs
// more than all the runs), made before the first of these tests asks for an output.
using quill::test::DosboxSession;
constexpr int kDosboxSeconds = 120;

// One test's folder under a shared session's: what was made there, for the test to check
// when it runs, and its programs' runs in the session.
class SessionFolder {
public:
    SessionFolder(DosboxSession& session, const std::string& folder);

    // Assembles name.asm (source given) into name.obj with nasm, or with our tasm.exe
    // (its messages named `label` when given); what the assembler said for a module it
    // could not assemble adds to assemblyErrors.
    void nasm(const std::string& name, const std::string& source);
    void tasm(const std::string& name, const std::string& source, const std::string& label = "");
    void link(const std::string& args);
    const ToolRun& linked(const std::string& args) const { return links_.at(args); }
    // Adds a program (an 8.3 name) to the session, with its standard input.
    void run(const std::string& program, const std::string& input = "");
    // What the program printed in DOSBox; the first output asked for runs the session.
    const std::string& output(const std::string& program) const;

    std::filesystem::path dir;
    std::string assemblyErrors;

private:
    DosboxSession* session_;
    std::string folder_;
    std::map<std::string, ToolRun> links_;
    std::map<std::string, size_t> runs_;
};

struct MzFields {
    uint16_t lastPageBytes, pages, relocations, headerParagraphs, minAlloc, maxAlloc, ss, sp,
        checksum, ip, cs, relocationTable, overlay;
};
std::optional<MzFields> readMzFields(const std::vector<uint8_t>& file);

} // namespace quill::link::test
