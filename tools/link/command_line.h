// The linker's command line: options, then object files separated by blanks or
// '+', then optionally ", exefile , mapfile , libraries".
#pragma once

#include "messages.h"

#include <string>
#include <vector>

namespace quill::link {

struct LinkCommand {
    std::vector<std::string> objects;
    std::string programFile;
    std::string mapFile;   // empty: no map file
    std::string debugFile; // /v: the debug-info file beside the program; empty: none
    std::vector<std::string> libraries;
    bool publicsInMap = false;  // /m
    bool comProgram = false;    // /t
    bool caseSensitive = false; // /c
    bool linesInMap = false;    // /l
};

// Unknown options are warned about; the result names at least one object
// unless the command line was empty.
LinkCommand parseCommandLine(const std::vector<std::string>& args, Messages& messages);

// "dir/name.ext" -> "dir/name" + ext; a name without an extension gets ext.
std::string replaceExtension(const std::string& path, const std::string& ext);
std::string withDefaultExtension(const std::string& path, const std::string& ext);

} // namespace quill::link
