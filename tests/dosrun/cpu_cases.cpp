#include "cpu_cases.h"

#include "json.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <vector>

namespace quill::dosrun {

namespace {

namespace fs = std::filesystem;

// Appends the unpacked contents to out, so the caller must empty it first. On false, out may hold
// a part of the file.
bool readGzip(const fs::path& file, std::string& out) {
    gzFile f = gzopen(file.c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    // gzread gives 0 at the end of the data and a negative number on an error, so the last n tells
    // the two apart.
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

bool readPlain(const fs::path& file, std::string& out) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return true;
}

struct OpcodeInfo {
    bool run = true;
    bool documented = true; // false: an alias, undocumented or undefined form
    // A clear bit is left out of the comparison: a mask of 0xFFEF would ignore bit 4, the
    // auxiliary carry.
    uint16_t flagsMask = 0xFFFF;
};

// Looks up "F6.7" (opcode F6, ModRM reg 7) or "00" in the metadata.
OpcodeInfo lookup(const JsonValue* opcodes, const std::string& stem) {
    OpcodeInfo info;
    if (!opcodes) return info;
    std::string op = stem.substr(0, 2);
    const JsonValue* entry = opcodes->find(op);
    if (!entry) return info;
    if (stem.size() > 3 && stem[2] == '.') {
        if (const JsonValue* regs = entry->find("reg")) {
            if (const JsonValue* r = regs->find(stem.substr(3))) entry = r;
        }
    }
    if (const JsonValue* status = entry->find("status")) {
        info.documented = status->text == "normal";
        info.run = info.documented || status->text == "alias" || status->text == "undocumented" ||
                   status->text == "undefined" || status->text == "fpu";
    }
    if (const JsonValue* mask = entry->find("flags-mask")) info.flagsMask = uint16_t(mask->number);
    return info;
}

// The order is that of the register numbers in an instruction, because the position also serves as
// the index for cpu.reg16 and State.
constexpr const char* kRegNames[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
constexpr const char* kSegNames[] = {"es", "cs", "ss", "ds"};

struct State {
    uint16_t regs[8] = {};
    uint16_t segs[4] = {};
    uint16_t ip = 0;
    uint16_t flags = 0;
};

// A register the record does not name keeps the value it already has in s.
void readState(const JsonValue* regs, State& s) {
    if (!regs) return;
    for (int i = 0; i < 8; ++i)
        if (const JsonValue* v = regs->find(kRegNames[i])) s.regs[i] = uint16_t(v->number);
    for (int i = 0; i < 4; ++i)
        if (const JsonValue* v = regs->find(kSegNames[i])) s.segs[i] = uint16_t(v->number);
    if (const JsonValue* v = regs->find("ip")) s.ip = uint16_t(v->number);
    if (const JsonValue* v = regs->find("flags")) s.flags = uint16_t(v->number);
}

// Runs one case; returns an empty string when it passes, else what differed.
std::string runCase(const JsonValue& test, const OpcodeInfo& info, Memory& mem, CpuModel model) {
    const JsonValue* initial = test.find("initial");
    const JsonValue* final = test.find("final");
    if (!initial || !final) return "case without initial or final state";
    State start;
    readState(initial->find("regs"), start);
    // Starting from a copy means that a final record listing only ip still demands that all the
    // other registers are unchanged.
    State expect = start;
    readState(final->find("regs"), expect);

    std::vector<uint32_t> touched;
    if (const JsonValue* ram = initial->find("ram"))
        for (const JsonValue& cell : ram->items) {
            uint32_t a = uint32_t(cell.items.at(0).number);
            // Going through write8 also replaces code decoded from these bytes for an earlier
            // case, which a store to the raw memory would not do by itself.
            mem.write8(a, uint8_t(cell.items.at(1).number));
            touched.push_back(a);
        }

    Cpu cpu(mem, model);
    for (int i = 0; i < 8; ++i) cpu.reg16(i) = start.regs[i];
    for (int i = 0; i < 4; ++i) cpu.setSeg(i, start.segs[i]);
    cpu.setIp(start.ip);
    cpu.setFlags(start.flags);
    cpu.run(1);

    std::string diff;
    auto note = [&diff](const std::string& what, unsigned got, unsigned want) {
        char line[96];
        std::snprintf(line, sizeof line, " %s=%04X (want %04X)", what.c_str(), got, want);
        diff += line;
    };
    if (cpu.stopReason() != Stop::Running) diff += " stopped";
    for (int i = 0; i < 8; ++i)
        if (cpu.reg16(i) != expect.regs[i]) note(kRegNames[i], cpu.reg16(i), expect.regs[i]);
    for (int i = 0; i < 4; ++i)
        if (cpu.seg(i) != expect.segs[i]) note(kSegNames[i], cpu.seg(i), expect.segs[i]);
    if (cpu.ip() != expect.ip) note("ip", cpu.ip(), expect.ip);
    // Only the masked bits decide, but the note prints the flags unmasked, so the two numbers may
    // differ in ignored bits as well.
    if ((cpu.flags() & info.flagsMask) != (expect.flags & info.flagsMask))
        note("flags", cpu.flags() & 0xFFFF, expect.flags);

    // An interrupt frame and PUSHF hold the flags word; its undefined bits are masked
    // too.
    uint32_t flagsAt = 0xFFFFFFFF;
    const JsonValue* bytes = test.find("bytes");
    bool pushf = false;
    if (bytes)
        for (const JsonValue& b : bytes->items) {
            int v = int(b.number);
            // The mask 0xE7 clears the two bits that tell the segment prefixes apart, so 26, 2E,
            // 36 and 3E all become 26. The first byte that is no prefix is the opcode.
            if (v == 0xF0 || v == 0xF2 || v == 0xF3 || (v & 0xE7) == 0x26) continue; // prefixes
            pushf = v == 0x9C;
            break;
        }
    // An interrupt pushes flags, CS and IP, so SP falls by 6 and the flags lie highest: from 0100
    // to 00FA, they are at 00FE. PUSHF lowers SP by 2 as other pushes do, so its opcode is checked
    // too. The casts keep the sums in 16 bits for a stack that wraps.
    if (uint16_t(start.regs[SP] - 6) == expect.regs[SP])
        flagsAt = Memory::linear(expect.segs[SS], uint16_t(expect.regs[SP] + 4));
    else if (pushf && uint16_t(start.regs[SP] - 2) == expect.regs[SP])
        flagsAt = Memory::linear(expect.segs[SS], expect.regs[SP]);
    if (const JsonValue* ram = final->find("ram"))
        for (const JsonValue& cell : ram->items) {
            uint32_t a = uint32_t(cell.items.at(0).number);
            uint8_t want = uint8_t(cell.items.at(1).number);
            uint8_t got = mem.read8(a);
            touched.push_back(a);
            // The word is stored low byte first, so each byte gets its half of the mask: with
            // 0xF7EF the first is compared under EF and the second under F7.
            if (a == flagsAt) {
                want &= uint8_t(info.flagsMask), got &= uint8_t(info.flagsMask);
            } else if (a == ((flagsAt + 1) & Memory::kMask)) {
                want &= uint8_t(info.flagsMask >> 8), got &= uint8_t(info.flagsMask >> 8);
            }
            if (got != want) {
                char where[24];
                std::snprintf(where, sizeof where, "[%05X]", a);
                note(where, got, want);
            }
        }
    for (uint32_t a : touched) mem.write8(a, 0);
    return diff;
}

} // namespace

void runCpuCases(const std::string& path, std::vector<CaseRun>& runs) {
    std::vector<fs::path> files;
    fs::path folder;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        folder = path;
        for (const auto& e : fs::directory_iterator(path, ec)) {
            std::string name = e.path().filename().string();
            if (name.size() > 8 && name.ends_with(".json.gz")) files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
    } else if (fs::exists(path, ec)) {
        folder = fs::path(path).parent_path();
        files.push_back(path);
    }
    for (CaseRun& run : runs) run.counts = CaseCounts{}, run.report.clear();
    if (files.empty()) {
        for (CaseRun& run : runs) {
            run.report = "no test files in " + path + "\n";
            run.counts.readable = false;
        }
        return;
    }

    JsonValue metadata;
    std::string text, error;
    const JsonValue* opcodes = nullptr;
    if (readPlain(folder / "metadata.json", text) && parseJson(text, metadata, error))
        opcodes = metadata.find("opcodes");

    Memory mem;
    for (const fs::path& file : files) {
        std::string name = file.filename().string();
        std::string stem = name.substr(0, name.size() - 8);
        OpcodeInfo info = lookup(opcodes, stem);
        if (!info.run) continue;
        bool wanted = false;
        for (const CaseRun& run : runs)
            wanted = wanted || (!run.leaveOut.count(stem) && (info.documented || run.undocumented));
        if (!wanted) continue;
        text.clear();
        JsonValue cases;
        bool readable = readGzip(file, text) && parseJson(text, cases, error);
        for (CaseRun& run : runs) {
            if (run.leaveOut.count(stem) || (!info.documented && !run.undocumented)) continue;
            OpcodeInfo used = info;
            if (run.allFlags && !run.keepMasks.count(stem)) used.flagsMask = 0xFFFF;
            CaseCounts& counts = run.counts;
            if (!readable) {
                run.report += stem + ": unreadable test file\n";
                ++counts.failed;
                continue;
            }
            long fileFailed = 0;
            std::string first;
            for (const JsonValue& test : cases.items) {
                // An exception the recording processor raised where none of the models
                // here has one (a word at offset FFFFh, a stack wrap, a register operand
                // of LES): that case describes the later processor alone.
                const JsonValue* exception = test.find("exception");
                if (exception && exception->kind != JsonValue::Kind::Null) {
                    ++counts.skipped;
                    continue;
                }
                std::string diff = runCase(test, used, mem, run.model);
                if (diff.empty()) {
                    ++counts.passed;
                    continue;
                }
                if (fileFailed++ == 0) {
                    const JsonValue* n = test.find("name");
                    first = (n ? n->text : std::string("?")) + ":" + diff;
                }
            }
            counts.failed += fileFailed;
            if (fileFailed)
                run.report += stem + ": " + std::to_string(fileFailed) + " of " +
                              std::to_string(cases.items.size()) + " failed; first: " + first +
                              "\n";
        }
    }
    for (CaseRun& run : runs)
        run.report += std::to_string(run.counts.passed) + " passed, " +
                      std::to_string(run.counts.failed) + " failed, " +
                      std::to_string(run.counts.skipped) + " skipped\n";
}

// The single-run form: the report reaches out in one piece, after the last case.
CaseCounts runCpuCases(const std::string& path, CpuModel model, std::ostream& out,
                       const std::set<std::string>& leaveOut) {
    std::vector<CaseRun> runs(1);
    runs[0].model = model;
    runs[0].leaveOut = leaveOut;
    runCpuCases(path, runs);
    out << runs[0].report;
    return runs[0].counts;
}

} // namespace quill::dosrun
