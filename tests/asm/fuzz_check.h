// One fuzz input: assemble it and check what must hold for any source: every
// message has a line number, a clean run yields well-formed object records.
#pragma once

#include "assembler.h"
#include "omf_records.h"
#include "omf_writer.h"

#include <cstdlib>
#include <string>

namespace asmtest {

// Returns an empty string when the input behaved, else what went wrong. The listing with
// its cross-reference is always made, every macro line listed for inputs of odd length.
inline std::string checkOneInput(const std::string& text) {
    using namespace quill::asm86;
    AsmOptions options;
    options.listing = true;
    options.crossReference = true;
    options.listAll = text.size() % 2 == 1;
    AsmResult r = assembleText("fuzz.asm", text, options);
    for (const auto& m : r.messages) {
        if (m.file.empty() || m.line < 1) return "message without a line number: " + m.text;
        if (m.text.empty()) return "empty message";
    }
    if (r.errors == 0 && !r.fatal) {
        std::vector<OmfRecord> recs;
        if (!readOmf(writeOmf(r.module, "fuzz"), recs)) return "object does not split into records";
        for (const auto& rec : recs) {
            if (!rec.checksumOk) return "bad checksum";
            if (rec.totalSize > 1024) return "record larger than 1024 bytes";
        }
        if (recs.empty() || recs.front().type != 0x80 || recs.back().type != 0x8A)
            return "object does not start with THEADR and end with MODEND";
    }
    return std::string();
}

} // namespace asmtest
