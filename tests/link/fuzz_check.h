// One fuzz input for the linker: an object file read and, when the reader
// takes it, linked with a sound partner module. What must hold for any input:
// a bad file is rejected with a reason and a record number, a link reports
// only warning and error lines, and a program it writes is one the DOS
// loader can take (sizes, relocations inside the load module).
#pragma once

#include "debug_info.h"
#include "linker.h"
#include "omf_builder.h"
#include "omf_reader.h"

#include <sstream>
#include <string>
#include <vector>

namespace quill::link::test {

// Two modules that link together: DGROUP with a stack, threads, a repeat
// block with a fixup, near and far references, communal variables, source
// lines of two files and symbols.
inline std::vector<std::vector<uint8_t>> fuzzSeeds() {
    using Bytes = std::vector<uint8_t>;
    std::vector<Bytes> list;
    OmfBuilder a;
    a.theadr("a.asm").lnames({"", "CODE", "_TEXT", "DATA", "_DATA", "DGROUP", "STACK"});
    a.dosseg().segdef(0x68, 0x40, 3, 2).segdef(0x48, 0x20, 5, 4).segdef(0x74, 0x100, 7, 7);
    a.grpdef(6, {2, 3}).extdef({"FAR_FN", "NEAR_FN"}).pubdef(1, 2, {{"VAR", 4}});
    a.ledata(1, 0, Bytes(0x20, 0x90));
    a.fixupp({0x01, 0x01, 0x46, 0x01, 0xC4, 0x00, 0x10, 0x01, 0x02, 0x04, 0x00, 0xC8, 0x02, 0x55,
              0x01, 0x84, 0x04, 0x56, 0x02, 0xCC, 0x08, 0x56, 0x01, 0xC4, 0x0C, 0xA9, 0x34, 0x00});
    a.lidata(2, 0,
             OmfBuilder::cat({OmfBuilder::word(2),
                              OmfBuilder::word(2),
                              OmfBuilder::word(3),
                              OmfBuilder::word(0),
                              {2, 0, 0},
                              OmfBuilder::word(1),
                              OmfBuilder::word(0),
                              {1, 'c'}}));
    a.fixupp({0xC4, 0x09, 0x54, 0x01}); // the literal word of the first inner block
    a.sourceFile(1, "a.asm").sourceFile(2, "a.inc");
    a.linnum(1, {{3, 0}, {4, 2}, {6, 0x10}}).linesOfFile(2).linnum(2, {{1, 0}});
    a.debugSymbol(2, 4, 2, 2, 1, "VAR").debugSymbol(1, 0, 0x81, 0, 0, "START");
    a.debugSymbol(2, 8, 0x90, 4, 2, "PTS", "POINT");
    list.push_back(a.modendStart(1, 0).bytes());

    OmfBuilder b;
    b.theadr("b.asm").lnames({"", "CODE", "_TEXT", "FARCODE"});
    b.segdef(0x28, 4, 3, 2).segdef(0x68, 0x10, 4, 2);
    b.pubdef(0, 1, {{"NEAR_FN", 1}}).pubdef(0, 2, {{"FAR_FN", 3}});
    b.record(0xB0, OmfBuilder::cat({OmfBuilder::name("COUNTS"), {0, 0x62, 20}}));
    b.record(0xB0, OmfBuilder::cat({OmfBuilder::name("TABLE"), {0, 0x61, 4, 0x81, 0x00, 0x01}}));
    b.ledata(1, 0, {0x90, 0xC3, 0x90, 0x90}).ledata(2, 0, Bytes(0x10, 0xCB));
    list.push_back(b.modend().bytes());
    return list;
}

// Gives every whole record its right checksum, so that mutants get past the
// checksum test to the fields.
inline void fixChecksums(std::vector<uint8_t>& b) {
    size_t pos = 0;
    while (pos + 3 <= b.size()) {
        size_t length = b[pos + 1] | (b[pos + 2] << 8);
        if (length == 0 || pos + 3 + length > b.size()) return;
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < length + 3; ++i) sum = uint8_t(sum + b[pos + i]);
        b[pos + 2 + length] = uint8_t(-sum);
        pos += 3 + length;
    }
}

// Returns what is wrong with an MZ program, or an empty string.
inline std::string checkMzProgram(const std::vector<uint8_t>& exe) {
    auto word = [&](size_t at) { return uint32_t(exe[at] | (exe[at + 1] << 8)); };
    if (exe.size() < 0x1C || exe[0] != 'M' || exe[1] != 'Z') return "no MZ header";
    uint32_t pages = word(4), last = word(2);
    if (pages == 0 || (pages - 1) * 512 + (last ? last : 512) != exe.size())
        return "page counts do not give the file size";
    uint32_t header = word(8) * 16, relocations = word(6), table = word(0x18);
    if (table < 0x1C || table + 4 * relocations > header || header > exe.size())
        return "relocation table outside the header";
    uint32_t loadSize = uint32_t(exe.size()) - header;
    for (uint32_t i = 0; i < relocations; ++i) {
        uint32_t at = word(table + 4 * i + 2) * 16 + word(table + 4 * i);
        if (at + 2 > loadSize) return "relocation outside the load module";
    }
    if (word(0x0C) != 0xFFFF) return "maximum allocation is not FFFFh";
    return {};
}

// Returns an empty string when the input behaved, else what went wrong;
// `accepted` tells whether the reader took the file.
inline std::string checkOneObject(const std::vector<uint8_t>& bytes, bool comProgram,
                                  bool* accepted = nullptr) {
    static const std::vector<std::vector<uint8_t>> seeds = fuzzSeeds();
    std::vector<ObjectModule> modules;
    try {
        modules = readObjectFile(bytes, "m.obj");
    } catch (const BadObject& bad) {
        if (accepted) *accepted = false;
        if (std::string(bad.what()).empty()) return "rejected without a reason";
        if (bad.record() < 1) return "rejected without a record number";
        return {};
    }
    if (accepted) *accepted = true;
    modules.push_back(readObjectModule(seeds[bytes.size() % seeds.size()], "seed.obj"));
    std::ostringstream out;
    Messages messages(out);
    LinkOptions options;
    options.comProgram = comProgram;
    options.wantMap = options.publicsInMap = options.linesInMap = true;
    options.wantDebugInfo = true;
    options.programFile = "m.exe";
    LinkOutput output;
    bool ok = linkModules(std::move(modules), {}, options, messages, output);
    if (ok != (messages.errorCount() == 0)) return "result disagrees with the errors reported";
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Warning: ", 0) != 0 && line.rfind("Error: ", 0) != 0)
            return "message line of no kind: " + line;
    if (!ok) return {};
    std::string error;
    if (!quill::DebugInfo::parse(output.debugInfo, "m.dbg", error))
        return "a debug-info file its reader refuses: " + error;
    if (comProgram) return output.program.size() > 0xFF00 ? "program too large for .com" : "";
    std::string problem = checkMzProgram(output.program);
    return problem.empty() ? problem : "written program: " + problem;
}

} // namespace quill::link::test
