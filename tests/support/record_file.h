#pragma once
// A test's output held against a record in the source tree, line by line, with the
// first differences shown. QUILL_RECORD=1 in the environment writes the record anew
// (check the difference before committing it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quill::test {

inline std::vector<std::string> recordLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// `minLines` guards against an empty or cut record passing.
inline void expectMatchesRecord(const std::string& path, const std::string& ours, size_t minLines) {
    if (std::getenv("QUILL_RECORD")) {
        std::ofstream(path) << ours;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream recorded;
    recorded << in.rdbuf();
    const std::vector<std::string> want = recordLines(recorded.str()), got = recordLines(ours);
    ASSERT_GE(want.size(), minLines) << path;
    std::ostringstream report;
    int differences = 0;
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "(none)";
        const std::string g = i < got.size() ? got[i] : "(none)";
        if (w != g && ++differences <= 20)
            report << "line " << i + 1 << ": recorded \"" << w << "\", now \"" << g << "\"\n";
    }
    EXPECT_EQ(differences, 0) << path << "\n" << report.str();
}

} // namespace quill::test
