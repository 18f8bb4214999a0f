// The exact text U writes for a few encodings of every form (spacing, size words,
// signed displacements, the memory operand it reports, whether P runs over it),
// against the record in tests/debug/expected/unassembled_forms.txt. A change to the
// instruction set that changes what a user sees shows here.

#include "form_record.h"
#include "support/record_file.h"
#include "table_encodings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UnassembledForms, TextMatchesTheRecord) {
    std::string ours;
    for (const auto& b : debug_test::formSamples()) ours += debug_test::recordLine(b);
    quill::test::expectMatchesRecord(
        std::string(QUILL_SOURCE_DIR) + "/tests/debug/expected/unassembled_forms.txt", ours, 2000);
}

} // namespace
