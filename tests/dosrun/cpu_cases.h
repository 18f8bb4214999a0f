#pragma once
// Runs the hardware-recorded single-instruction test cases (gzipped JSON, one file per
// opcode, with a metadata.json beside them naming undefined flags) on one processor
// model of the runner.

#include "cpu.h"

#include <iosfwd>
#include <set>
#include <string>

namespace quill::dosrun {

struct CaseCounts {
    long passed = 0, failed = 0, skipped = 0;
    bool readable = true; // false when `path` held no case file
};

// `path` is a folder of *.json.gz files or one such file. Prints a line for every file
// with failures and a closing "N passed, M failed, K skipped". Files whose opcode is
// in `leaveOut` ("54", "F6.7") are not run.
CaseCounts runCpuCases(const std::string& path, CpuModel model, std::ostream& out,
                       const std::set<std::string>& leaveOut = {});

} // namespace quill::dosrun
