// Assembles, links and runs small programs as a student would: tasm.exe, then
// tlink.exe, then every program in one headless DOSBox session.
#pragma once

#include "asm_test_support.h"

#include <cctype>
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
    return exists(kTlinkExe) && haveTool("dosbox");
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
    std::string batch;
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::string& n = programs[i].name;
        writeFile(dir + "/" + n + ".asm", programs[i].source);
        int st = -1;
        out[i].tasm = asmtest::run("cd '" + dir + "' && '" + kTasmExe + "' " + n + ".asm", &st);
        if (st != 0 || !exists(kTlinkExe)) continue;
        asmtest::run("cd '" + dir + "' && '" + kTlinkExe + "' /m " + n + ".obj", &st);
        out[i].map = readFile(dir + "/" + n + ".map");
        out[i].built = st == 0 && exists(dir + "/" + n + ".exe");
        if (out[i].built) batch += n + ".exe > " + n + ".txt\r\n";
    }
    if (!run || batch.empty() || !haveTool("dosbox")) return out;
    writeFile(dir + "/RUNALL.BAT", batch);
    asmtest::run("HOME='" + scratch() +
                 "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 " +
                 "dosbox -c 'mount c " + dir + "' -c 'c:' -c 'call RUNALL.BAT' -c 'exit' " +
                 ">/dev/null 2>&1");
    for (size_t i = 0; i < programs.size(); ++i) {
        if (!out[i].built) continue;
        // DOSBox may write the name in upper case
        std::string upperName;
        for (char c : programs[i].name + ".txt") upperName += char(std::toupper((unsigned char)c));
        std::string path = dir + "/" + programs[i].name + ".txt";
        if (!exists(path)) path = dir + "/" + upperName;
        out[i].output = withoutCarriageReturns(readFile(path));
    }
    return out;
}

} // namespace asmtest
