#include "command_line.h"

#include <cctype>
#include <filesystem>

namespace quill::link {

namespace {

// Finds the dot that starts the file name's extension, or npos. A dot in a directory name does not
// count: "out.d/main" has no extension.
size_t extensionDot(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

// On this system a leading '/' may also start an absolute path: a word is a
// path when it has an extension or lies in an existing directory.
bool looksLikePath(const std::string& word) {
    // Words with '-' are always options; only '/' is ambiguous.
    if (word[0] == '-') return false;
    if (extensionDot(word) != std::string::npos) return true;
    size_t slash = word.rfind('/');
    // A lone slash at the front, as in "/x", leaves no directory to look up, so the word is an
    // option.
    if (slash == 0) return false;
    std::error_code ec;
    // "/tmp/prog" is a path because /tmp exists, while "/x/m" is a pair of options unless there is
    // a directory /x. With the error code a failed lookup counts as no directory instead of
    // throwing.
    return std::filesystem::is_directory(word.substr(0, slash), ec);
}

struct Options {
    bool map = true;
    bool publics = false;
    bool com = false;
    bool caseSensitive = false;
    bool lines = false;
    bool debugInfo = false;
};

void applyOptions(const std::string& word, Options& options, Messages& messages) {
    size_t i = 0;
    while (i < word.size()) {
        size_t next = word.find_first_of("/-", i + 1);
        std::string name =
            word.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
        std::string lower;
        for (char ch : name) lower += char(std::tolower(static_cast<unsigned char>(ch)));
        if (lower == "x")
            options.map = false;
        else if (lower == "m")
            options.publics = true;
        else if (lower == "t")
            options.com = true;
        else if (lower == "c")
            options.caseSensitive = true;
        else if (lower == "l")
            options.lines = true;
        else if (lower == "v")
            options.debugInfo = true;
        else if (lower == "3")
            ; // 32-bit records need nothing extra here
        else
            messages.warning("Unknown option " + word.substr(i, next == std::string::npos
                                                                    ? std::string::npos
                                                                    : next - i));
        if (next == std::string::npos) break;
        i = next;
    }
}

// A name written in capitals (HELLO.OBJ) gives names in capitals (HELLO.EXE).
std::string inCaseOf(const std::string& model, const std::string& ext) {
    size_t dot = extensionDot(model);
    if (dot == std::string::npos || dot + 1 == model.size()) return ext;
    // Only the extension is examined, so "Hello.OBJ" also gives capitals.
    for (size_t i = dot + 1; i < model.size(); ++i)
        if (std::islower(static_cast<unsigned char>(model[i]))) return ext;
    std::string upper = ext;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return upper;
}

} // namespace

std::string replaceExtension(const std::string& path, const std::string& ext) {
    size_t dot = extensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

// A name ending in a dot counts as having an extension and is left alone.
std::string withDefaultExtension(const std::string& path, const std::string& ext) {
    return extensionDot(path) == std::string::npos ? path + ext : path;
}

LinkCommand parseCommandLine(const std::vector<std::string>& args, Messages& messages) {
    std::string text;
    for (const std::string& a : args) text += a + ' ';

    Options options;
    std::vector<std::vector<std::string>> fields(1);
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if ((word[0] == '/' || word[0] == '-') && !looksLikePath(word))
            applyOptions(word, options, messages);
        else
            fields.back().push_back(word);
        word.clear();
    };
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '+') {
            flush();
        } else if (ch == ',') {
            flush();
            fields.emplace_back();
        } else {
            word += ch;
        }
    }
    flush();

    LinkCommand cmd;
    cmd.publicsInMap = options.publics;
    cmd.comProgram = options.com;
    cmd.caseSensitive = options.caseSensitive;
    cmd.linesInMap = options.lines;
    for (const std::string& o : fields[0]) cmd.objects.push_back(withDefaultExtension(o, ".obj"));
    if (cmd.objects.empty()) return cmd;

    const char* programExt = options.com ? ".com" : ".exe";
    if (fields.size() > 1 && !fields[1].empty())
        cmd.programFile = withDefaultExtension(fields[1][0], programExt);
    else
        cmd.programFile = replaceExtension(cmd.objects[0], inCaseOf(cmd.objects[0], programExt));
    if (options.map) {
        if (fields.size() > 2 && !fields[2].empty())
            cmd.mapFile = withDefaultExtension(fields[2][0], ".map");
        else
            cmd.mapFile = replaceExtension(cmd.programFile, inCaseOf(cmd.programFile, ".map"));
    }
    if (options.debugInfo)
        cmd.debugFile = replaceExtension(cmd.programFile, inCaseOf(cmd.programFile, ".dbg"));
    for (size_t f = 3; f < fields.size(); ++f)
        for (const std::string& lib : fields[f])
            cmd.libraries.push_back(withDefaultExtension(lib, ".lib"));
    return cmd;
}

} // namespace quill::link
