#include "linker.h"

#include "command_line.h"
#include "debug_tables.h"
#include "fixups.h"
#include "image_builder.h"
#include "layout.h"
#include "map_file.h"
#include "messages.h"
#include "omf_reader.h"
#include "program_writer.h"
#include "symbols.h"
#include "text/whole_file.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quill::link {

namespace {

constexpr uint32_t kMaxProgramSize = 0x100000;
constexpr const char* kBanner = "Quill Linker 1.0  (16-bit DOS programs from OMF objects)\n";
constexpr const char* kUsage =
    "Usage: tlink.exe [options] objfiles[, exefile[, mapfile[, libfiles]]]\n"
    "  objfiles are separated by blanks or '+'\n"
    "  /x  no map file        /m  publics in the map file\n"
    "  /t  make a .com file   /c  case-sensitive names\n"
    "  /l  line numbers in the map file\n"
    "  /v  debugging information in program.dbg (the program is unchanged)\n"
    "  /3  accepted\n"
    "  --help  show this text   --version  show the version\n";

std::string lowered(std::string s) {
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// DOS names are not case-sensitive: HELLO.OBJ finds hello.obj when only that exists.
std::filesystem::path findIgnoringCase(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    std::string wanted = lowered(path.filename().string());
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (lowered(entry.path().filename().string()) == wanted)
            return path.has_parent_path() ? entry.path() : entry.path().filename();
    return path;
}

// Objects and libraries are read whole: only regular files of at most kMaxObjectBytes, so a
// device, a FIFO or a huge file named by mistake (or through a link) neither waits nor grows
// the linker.
constexpr size_t kMaxObjectBytes = 16u << 20;

std::vector<uint8_t> readWholeFile(const std::string& path, Messages& messages) {
    std::filesystem::path found = findIgnoringCase(path);
    std::string text;
    bool missing = false;
    std::string why = readRegularFile(found.string(), kMaxObjectBytes, text, missing);
    if (!why.empty())
        messages.fatal("Unable to open file '" + path + "'" + (missing ? "" : " (" + why + ")"));
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<ObjectModule> readModules(const std::string& path, Messages& messages) {
    std::vector<uint8_t> bytes = readWholeFile(path, messages);
    try {
        std::vector<ObjectModule> modules = readObjectFile(bytes, path);
        for (ObjectModule& m : modules)
            if (m.name.empty()) m.name = std::filesystem::path(path).filename().string();
        return modules;
    } catch (const BadObject& bad) {
        messages.fatal("Bad object file '" + path + "' (" + bad.what() + " in record " +
                       std::to_string(bad.record()) + ")");
    }
}

// Thrown when an output cannot be written: the old file is then left as it was.
struct WriteFailed {};

// An output replaces the old file only when it is complete; a full disk leaves the old one.
void writeFile(const std::string& path, const void* data, size_t size, Messages& messages) {
    std::string why = replaceFile(path, data, size);
    if (!why.empty()) {
        try {
            messages.fatal("Unable to create file '" + path + "' (" + why + ")");
        } catch (const FatalError&) {
            throw WriteFailed{};
        }
    }
}

int link(const LinkCommand& cmd, Messages& messages) {
    std::vector<ObjectModule> modules;
    for (const std::string& path : cmd.objects) {
        std::vector<ObjectModule> read = readModules(path, messages);
        for (ObjectModule& m : read) modules.push_back(std::move(m));
    }
    std::vector<ObjectModule> library;
    for (const std::string& path : cmd.libraries) {
        std::vector<ObjectModule> read = readModules(path, messages);
        for (ObjectModule& m : read) library.push_back(std::move(m));
    }
    LinkOptions options;
    options.comProgram = cmd.comProgram;
    options.caseSensitive = cmd.caseSensitive;
    options.wantMap = !cmd.mapFile.empty();
    options.publicsInMap = cmd.publicsInMap;
    options.linesInMap = cmd.linesInMap;
    options.wantDebugInfo = !cmd.debugFile.empty();
    options.programFile = cmd.programFile;
    LinkOutput output;
    if (!linkModules(std::move(modules), std::move(library), options, messages, output))
        return kExitErrors;
    writeFile(cmd.programFile, output.program.data(), output.program.size(), messages);
    if (options.wantMap) writeFile(cmd.mapFile, output.map.data(), output.map.size(), messages);
    if (options.wantDebugInfo)
        writeFile(cmd.debugFile, output.debugInfo.data(), output.debugInfo.size(), messages);
    return kExitSuccess;
}

} // namespace

bool linkModules(std::vector<ObjectModule> modules, std::vector<ObjectModule> library,
                 const LinkOptions& options, Messages& messages, LinkOutput& output) {
    SymbolTable table(options.caseSensitive);
    for (size_t m = 0; m < modules.size(); ++m) table.addModule(modules, int(m), messages);
    addLibraryMembers(modules, library, table, messages);
    allocateCommunals(modules, table, messages);
    std::vector<std::vector<SymbolRef>> externs = resolveExterns(modules, table);

    Layout layout = layOut(modules, messages);
    if (layout.imageEnd > kMaxProgramSize)
        return false; // reported by the layout; not worth building

    ProgramImage image = buildImage(modules, layout);
    applyFixups(modules, layout, externs, image, messages);
    placeStack(layout, image);

    if (options.comProgram) {
        output.program = writeComProgram(image, messages);
    } else if (image.relocations.size() > kMaxMzRelocations) {
        messages.error("Too many segment relocations (" + std::to_string(image.relocations.size()) +
                       ", at most " + std::to_string(kMaxMzRelocations) + ")");
    } else if (messages.errorCount() == 0) {
        if (!image.hasStack) messages.warning("No stack");
        if (!image.hasStart) messages.warning("No program entry point");
        output.program = writeMzProgram(image);
    }
    if (messages.errorCount() > 0) return false;
    if (!options.wantDebugInfo && !(options.wantMap && options.linesInMap)) {
        if (options.wantMap)
            output.map = writeMapFile(modules, layout, image, options.publicsInMap);
        return true;
    }
    DebugTables tables = placeDebugTables(modules, layout, options.programFile);
    if (options.wantMap)
        output.map = writeMapFile(modules, layout, image, options.publicsInMap,
                                  options.linesInMap ? lineNumbersForMap(modules, layout, tables)
                                                     : std::string());
    if (options.wantDebugInfo) {
        DebugInfo info =
            debugInfoFor(modules, layout, tables,
                         std::filesystem::path(options.programFile).filename().string());
        // Ties the table to these bytes: a program linked again without /v is not
        // shown with these lines.
        info.setProgramCrc(DebugInfo::crc32(output.program.data(), output.program.size()));
        output.debugInfo = info.toText();
    }
    return true;
}

int runLinker(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() == 1 && args[0] == "--version") {
        out << "tlink.exe (Quill) " QUILL_VERSION "\n";
        return kExitSuccess;
    }
    out << kBanner;
    if (args.empty() || (args.size() == 1 && args[0] == "--help")) {
        out << kUsage;
        return kExitSuccess;
    }
    Messages messages(out);
    LinkCommand cmd;
    int result = kExitFatal;
    try {
        cmd = parseCommandLine(args, messages);
        if (cmd.objects.empty()) messages.fatal("No object files given");
        result = link(cmd, messages);
    } catch (const FatalError&) {
        result = kExitFatal;
    } catch (const WriteFailed&) {
        out.flush();
        return kExitFatal; // the old program stays whole
    } catch (const std::bad_alloc&) {
        out << "Fatal: Out of memory\n";
        result = kExitFatal;
    }
    // A failed link leaves no program behind, not even an older one.
    if (result != kExitSuccess && !cmd.programFile.empty()) {
        std::error_code ec;
        std::filesystem::remove(cmd.programFile, ec);
    }
    out.flush();
    return result;
}

} // namespace quill::link
