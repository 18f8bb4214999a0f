// tlink.exe: links OMF object modules into a DOS program.
#include "linker.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return quill::link::runLinker(args, std::cout);
}
