/*
 * Checks before a run whether the named program is there and whether its source is newer, and
 * words the messages for the user. CheckProgram looks in the name's own folder without regard to
 * case, and only a bare name not found there is tried through FindProgram. A file found is
 * compared by modification time with the ".asm" file beside it. The text functions take such paths
 * and drop a leading "./".
 */
#include "relay/relay_run_check.h"

#include "relay/relay_process.h"

#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace quill::relay {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters are folded; other bytes, such as those of Chinese names, must match exactly.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StatFile(const std::string& path, struct stat& info) {
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct Place {
    std::string folder; // with its trailing '/', "./" for the working directory
    std::string file;
};

// "src/A.EXE" gives "src/" and "A.EXE"; "a.exe" gives "./" and "a.exe". The folder is never empty,
// so it can be opened and joined as it is.
Place Split(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {"./", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The file of the folder whose name matches `file` in any case: the exact name first.
std::optional<std::string> FindIgnoringCase(const Place& place) {
    struct stat info {};
    if (StatFile(place.folder + place.file, info)) return place.folder + place.file;
    // The pointer closes the folder on each way out, and does not call closedir when opendir
    // failed.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(place.folder.c_str()), closedir);
    if (!dir) return std::nullopt;
    // readdir has no fixed order, so among several names that differ only in case the first one it
    // gives wins.
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (SameIgnoringCase(name, place.file) && StatFile(place.folder + name, info))
            return place.folder + name;
    }
    return std::nullopt;
}

// Equal times do not count as newer. The nanoseconds settle a source and a program written within
// the same second.
bool Newer(const struct stat& a, const struct stat& b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// What the user sees of a path: without the "./" the search put in front.
std::string Shown(const std::string& path) {
    // Searching backwards from position 0 can match only at the start, so "../a.exe" keeps its
    // dots.
    return path.rfind("./", 0) == 0 ? path.substr(2) : path;
}

} // namespace

ProgramCheck CheckProgram(const std::string& name) {
    ProgramCheck check;
    if (name.empty()) return check;
    const Place place = Split(name);
    const auto program = FindIgnoringCase(place);
    if (!program) {
        // Not a file here: a program on PATH runs as it is.
        if (name.find('/') == std::string::npos && FindProgram(name)) {
            check.state = ProgramCheck::State::Ready;
            check.program = name;
        }
        return check;
    }
    // This is the name as the folder spells it: asking for "hello.exe" can give "./HELLO.EXE".
    check.program = *program;
    check.state = ProgramCheck::State::Ready;
    const Place found = Split(*program);
    const auto dot = found.file.rfind('.');
    // Without an extension, or with the only dot in front, no source name is derived and the
    // program counts as ready.
    if (dot == std::string::npos || dot == 0) return check;
    // "HELLO.EXE" leads to "HELLO.asm", and the search without case also finds "HELLO.ASM".
    const auto source = FindIgnoringCase({found.folder, found.file.substr(0, dot) + ".asm"});
    struct stat programInfo {
    }, sourceInfo{};
    // When the name given is itself an .asm file, the search finds that same file, which is no
    // source to compare with. If either stat fails, the state stays Ready.
    if (source && *source != *program && StatFile(*program, programInfo) &&
        StatFile(*source, sourceInfo)) {
        // The source is recorded even when it is not newer, so only the state tells that a program
        // is stale.
        check.source = *source;
        if (Newer(sourceInfo, programInfo)) check.state = ProgramCheck::State::Stale;
    }
    return check;
}

std::string MissingProgramText(const std::string& name) {
    return "找不到程序 " + Shown(name) +
           "。\n请先编译并连接源程序（建立，或按 F7），生成程序后再运行。\n";
}

// Unlike the missing-program text, this one goes with a run: it tells the user that the older
// program runs below.
std::string StaleProgramText(const std::string& program, const std::string& source) {
    return "注意：程序 " + Shown(program) + " 比源程序 " + Shown(source) +
           " 旧，下面运行的是上次建立的程序。\n要运行修改后的程序，请先重新编译并连接（按 "
           "F7）。\n\n";
}

std::string StartFailedText(const std::string& program) {
    return "无法启动程序 " + Shown(program) + "。\n";
}

} // namespace quill::relay
