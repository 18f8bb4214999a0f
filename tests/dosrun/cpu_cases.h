#pragma once
// Runs the hardware-recorded single-instruction test cases (gzipped JSON, one file per
// opcode, with a metadata.json beside them naming undefined flags).

#include <iosfwd>
#include <string>

namespace dosrun {

// `path` is a folder of *.json.gz files or one such file. Prints a line for every file
// with failures and a closing "N passed, M failed"; returns the number of failures
// (or -1 when nothing could be read).
int runCpuTests(const std::string& path, std::ostream& out);

} // namespace dosrun
