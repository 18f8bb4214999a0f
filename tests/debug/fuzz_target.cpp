// libFuzzer entry point for the debugger: each input is a stream of command lines.
#include "fuzz_check.h"

#include <cstdlib>
#include <fstream>

// An empty corpus folder (the first argument that is no flag) gets the command seeds.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        std::error_code ec;
        const std::filesystem::path corpus(arg);
        if (!std::filesystem::is_directory(corpus, ec) || !std::filesystem::is_empty(corpus, ec))
            break;
        int n = 0;
        for (const std::string& seed : quill::debug::test::commandSeeds()) {
            std::ofstream out(corpus / ("seed" + std::to_string(++n) + ".txt"), std::ios::binary);
            out << seed;
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return -1;
    const char* scratch = std::getenv("QUILL_TEST_SCRATCH");
    const std::filesystem::path base = scratch ? scratch : "/tmp";
    quill::debug::test::runCommands(std::string(reinterpret_cast<const char*>(data), size),
                                    base / "debug-fuzz");
    return 0;
}
