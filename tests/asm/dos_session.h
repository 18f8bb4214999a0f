// Assembles, links and runs small programs as a student would: tasm.exe, then
// tlink.exe, then every program in one headless DOSBox session.
#pragma once

#include "asm_test_support.h"
#include "support/dosbox.h"

#include <string>
#include <vector>

namespace asmtest {

inline const std::string kTasmExe = std::string(QUILL_BIN_DIR) + "/tasm.exe";
inline const std::string kTlinkExe = std::string(QUILL_BIN_DIR) + "/tlink.exe";

struct DosProgram {
    std::string name;   // DOS base name, at most 8 characters
    std::string source; // assembly text
};

struct DosOutcome {
    std::string tasm;   // what tasm.exe printed
    std::string map;    // the linker's map file
    std::string output; // what the program wrote, CR removed; empty without DOSBox
    bool built = false;
};

inline bool canRunDos() {
    return fileExists(kTlinkExe) && haveDosbox();
}

inline std::string withoutCarriageReturns(const std::string& s) {
    std::string o;
    for (char c : s)
        if (c != '\r') o += c;
    return o;
}

// Builds every program in a fresh folder named `tag`; with `run` and DOSBox
// present, runs them all in one session.
inline std::vector<DosOutcome> buildAndRun(const std::string& tag,
                                           const std::vector<DosProgram>& programs, bool run) {
    std::string dir = scratch() + "/" + tag;
    asmtest::run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
    std::vector<DosOutcome> out(programs.size());
    std::vector<quill::test::DosboxRun> runs;
    std::vector<size_t> ran; // the program of each run
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::string& n = programs[i].name;
        writeFile(dir + "/" + n + ".asm", programs[i].source);
        int st = -1;
        out[i].tasm = asmtest::run("cd '" + dir + "' && '" + kTasmExe + "' " + n + ".asm", &st);
        if (st != 0 || !fileExists(kTlinkExe)) continue;
        asmtest::run("cd '" + dir + "' && '" + kTlinkExe + "' /m " + n + ".obj", &st);
        out[i].map = readFile(dir + "/" + n + ".map");
        out[i].built = st == 0 && fileExists(dir + "/" + n + ".exe");
        if (out[i].built) {
            runs.push_back({n + ".exe", "", ""});
            ran.push_back(i);
        }
    }
    if (!run || runs.empty() || !haveDosbox()) return out;
    const std::vector<std::string> outputs = quill::test::runInDosbox(dir, runs);
    for (size_t r = 0; r < runs.size(); ++r)
        out[ran[r]].output = withoutCarriageReturns(outputs[r]);
    return out;
}

} // namespace asmtest
