// The whole link: reads the command line's files, resolves, lays out, fixes
// up and writes the program (and map file). Returns the program's exit code.
#pragma once

#include "messages.h"
#include "object_model.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quill::link {

struct LinkOptions {
    bool comProgram = false;
    bool caseSensitive = false;
    bool wantMap = false;
    bool publicsInMap = false;
    bool linesInMap = false;
    bool wantDebugInfo = false;
    std::string programFile; // names the program in the debug-info file
};

struct LinkOutput {
    std::vector<uint8_t> program;
    std::string map;
    std::string debugInfo; // the debug-info file's text
};

// Links modules already read (library members are taken as needed) in memory.
// Returns false when an error was reported.
bool linkModules(std::vector<ObjectModule> modules, std::vector<ObjectModule> library,
                 const LinkOptions& options, Messages& messages, LinkOutput& output);

int runLinker(const std::vector<std::string>& args, std::ostream& out);

} // namespace quill::link
