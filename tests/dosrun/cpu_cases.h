#pragma once
// Runs the hardware-recorded single-instruction test cases (gzipped JSON, one file per
// opcode, with a metadata.json beside them naming undefined flags) on one processor
// model of the runner.

#include "cpu/cpu.h"

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace quill::dosrun {

struct CaseCounts {
    long passed = 0, failed = 0, skipped = 0;
    bool readable = true; // false when `path` held no case file
};

// One model's run over a set of cases: what to run, and what came of it.
struct CaseRun {
    CpuModel model = CpuModel::I8086;
    std::set<std::string> leaveOut; // opcodes ("54", "F6.7") whose files are not run
    // Every flag as recorded, the ones the metadata calls undefined included, apart from
    // the opcodes in `keepMasks`.
    bool allFlags = false;
    std::set<std::string> keepMasks;
    // Also the opcodes the metadata files as aliases, undocumented or undefined forms.
    bool undocumented = false;
    CaseCounts counts;
    std::string report; // a line for every file with failures, and the closing line
};

// `path` is a folder of *.json.gz files or one such file. Reads each file once and
// runs its cases on the model of every entry of `runs`, filling in its counts and its
// report: a line for every file with failures and a closing "N passed, M failed,
// K skipped".
void runCpuCases(const std::string& path, std::vector<CaseRun>& runs);

// The same for one model, with the report printed to `out`.
CaseCounts runCpuCases(const std::string& path, CpuModel model, std::ostream& out,
                       const std::set<std::string>& leaveOut = {});

} // namespace quill::dosrun
