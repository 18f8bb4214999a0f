// libFuzzer entry point for the runner: each input is a program image, run with the
// instruction limit that counts waits, in a folder of its own below the scratch folder.
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

// libFuzzer calls this before it reads the corpus: an empty corpus folder (the first
// argument that is no flag) gets the seed programs, so mutation starts from programs that
// reach the services rather than from nothing.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        std::error_code ec;
        const std::filesystem::path corpus(arg);
        if (!std::filesystem::is_directory(corpus, ec) || !std::filesystem::is_empty(corpus, ec))
            break;
        int n = 0;
        for (const auto& seed : quill::dosrun::test::fuzzSeeds()) {
            std::ofstream out(corpus / ("seed" + std::to_string(++n) + ".com"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0xFF00) return -1; // a .com program fits one segment
    const char* scratch = std::getenv("QUILL_TEST_SCRATCH");
    const std::filesystem::path base = scratch ? scratch : "/tmp";
    const std::string problem = quill::dosrun::test::runOneProgram(
        std::vector<uint8_t>(data, data + size), base / "dosrun-fuzz" / "drive",
        base / "dosrun-fuzz" / "outside");
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
