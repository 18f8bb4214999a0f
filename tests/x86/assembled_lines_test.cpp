// What the debugger's A command assembles, byte for byte and message for message,
// against the record in tests/x86/expected/assembled_lines.txt: each form's sample
// lines and lines of the command's own syntax on the 8086, 80186 and 80386.

#include "line_record.h"
#include "support/record_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AssembledLines, BytesAndMessagesMatchTheRecord) {
    quill::test::expectMatchesRecord(std::string(QUILL_SOURCE_DIR) +
                                         "/tests/x86/expected/assembled_lines.txt",
                                     x86_test::lineRecord(), 2000);
}

} // namespace
