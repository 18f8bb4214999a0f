// libFuzzer entry point over object files: each input is linked as an MZ
// program and as a .com program.
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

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
