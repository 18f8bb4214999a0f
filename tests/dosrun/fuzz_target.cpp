// libFuzzer entry point for the runner: each input is a program image, run with the
// instruction limit that counts waits, in a folder of its own below the scratch folder.
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0xFF00) return -1; // a .com program fits one segment
    const char* scratch = std::getenv("QUILL_TEST_SCRATCH");
    const std::filesystem::path base = scratch ? scratch : "/tmp";
    const std::string problem = dosrun::test::runOneProgram(std::vector<uint8_t>(data, data + size),
                                                            base / "dosrun-fuzz" / "drive",
                                                            base / "dosrun-fuzz" / "outside");
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
