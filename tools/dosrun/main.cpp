#include "cpu_tests.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--cpu-tests") == 0)
        return dosrun::runCpuTests(argv[2], std::cout) == 0 ? 0 : 1;
    return 2;
}
