// libFuzzer entry point over object files: each input is linked as an MZ
// program and as a .com program. Most mutants get their record checksums
// mended, or few would reach the fields behind them.
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 4 == 0) return size;
    std::vector<uint8_t> bytes(data, data + size);
    quill::link::test::fixChecksums(bytes);
    std::memcpy(data, bytes.data(), size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> object(data, data + size);
    for (bool com : {false, true}) {
        std::string problem = quill::link::test::checkOneObject(object, com);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            std::abort();
        }
    }
    return 0;
}
