// The exact text U writes for a few encodings of every form (spacing, size words,
// signed displacements, the memory operand it reports, whether P runs over it),
// against the record in tests/debug/expected/unassembled_forms.txt. A change to the
// instruction set that changes what a user sees shows here; after checking the
// difference, QUILL_RECORD=1 writes the record anew.

#include "form_record.h"
#include "table_encodings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kRecord =
    std::string(QUILL_SOURCE_DIR) + "/tests/debug/expected/unassembled_forms.txt";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(UnassembledForms, TextMatchesTheRecord) {
    std::string ours;
    for (const auto& b : debug_test::formSamples()) ours += debug_test::recordLine(b);
    if (std::getenv("QUILL_RECORD")) {
        std::ofstream(kRecord) << ours;
        GTEST_SKIP() << "wrote " << kRecord;
    }
    std::ifstream in(kRecord);
    ASSERT_TRUE(in) << kRecord;
    std::stringstream recorded;
    recorded << in.rdbuf();
    const std::vector<std::string> want = lines(recorded.str()), got = lines(ours);
    ASSERT_GT(want.size(), 2000u);
    std::ostringstream report;
    int differences = 0;
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "(none)";
        const std::string g = i < got.size() ? got[i] : "(none)";
        if (w != g && ++differences <= 20)
            report << "line " << i + 1 << ": recorded \"" << w << "\", now \"" << g << "\"\n";
    }
    EXPECT_EQ(differences, 0) << report.str();
}

} // namespace
