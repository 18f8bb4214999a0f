/*
 * Finds a program's file, decides whether it has to go through the DOS runner, and starts and
 * reaps the child. The lookups share SearchPath: FindFile tries the working directory before it,
 * FindOnPath goes straight to it. RunModeArguments rewrites the words, StartProcess takes such a
 * vector, and the id it returns must go to WaitForProcess, or the ended child stays a zombie.
 * Failures come back as an empty optional, without a reason.
 */
#include "relay/relay_process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quill::relay {

namespace {

// stat follows symbolic links, so a link to a regular file counts. The S_ISREG test turns away
// folders, which usually pass the X_OK test too.
bool IsRegularFile(const std::string& path, bool executable) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (!executable || access(path.c_str(), X_OK) == 0);
}

// Only `text` is folded, so `suffix` must be given in lower case.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != suffix[i]) return false;
    }
    return true;
}

// The folders of PATH in their order; without PATH, the usual system folders.
std::optional<std::string> SearchPath(const std::string& name, bool executable) {
    const char* path = std::getenv("PATH");
    const std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t at = 0;
    // With "/bin:/usr" (9 characters) `at` goes 0, 5, 10, and 10 ends the loop. Without a colon
    // left, find gives npos and min turns it into the end of the list.
    while (at <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string_view folder = folders.substr(at, end - at);
        // An empty entry means the working directory, which FindFile tries first anyway.
        if (!folder.empty()) {
            std::string candidate = std::string(folder) + "/" + name;
            if (IsRegularFile(candidate, executable)) return candidate;
        }
        at = end + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> FindFile(const std::string& name, bool executable) {
    if (name.empty()) return std::nullopt;
    // The path is returned unchecked, so a result here does not prove that the file exists; a
    // later open or posix_spawn finds that out.
    if (name.find('/') != std::string::npos) return name;
    if (IsRegularFile("./" + name, executable)) return "./" + name;
    return SearchPath(name, executable);
}

std::optional<std::string> FindOnPath(const std::string& name) {
    // Joined to a PATH folder, a name such as "../x" would lead out of it.
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    return SearchPath(name, true);
}

std::optional<std::string> FindProgram(const std::string& name) {
    return FindFile(name, true);
}

bool IsDosProgram(const std::string& path) {
    // A .com program has no header to recognise, so the name alone decides, before the file is
    // opened.
    if (EndsWithIgnoringCase(path, ".com")) return true;
    // A path with a '/' may name a FIFO, and without O_NONBLOCK opening one that has no writer
    // would hang.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char magic[2] = {};
    const bool read2 = read(fd, magic, 2) == 2;
    close(fd);
    return read2 && ((magic[0] == 'M' && magic[1] == 'Z') || (magic[0] == 'Z' && magic[1] == 'M'));
}

// With prefix "bin/", the words {"A.EXE", "x"} become {"bin/dosrun", "--cpu", "386", "./A.EXE",
// "x"} when A.EXE in the working directory has a DOS header.
std::vector<std::string> RunModeArguments(std::vector<std::string> words,
                                          const std::string& prefix) {
    if (words.empty()) return words;
    // A DOS program need not be marked executable: the runner only reads it.
    const auto program = FindFile(words[0], false);
    if (!program || !IsDosProgram(*program)) return words;
    words[0] = *program;
    // Programs from the editor may use any instruction the assembler takes (.186 to .386),
    // so the runner emulates the largest processor; 8086-only programs run the same there.
    const std::string runner[] = {prefix + "dosrun", "--cpu", "386"};
    words.insert(words.begin(), std::begin(runner), std::end(runner));
    return words;
}

std::optional<pid_t> StartProcess(const std::vector<std::string>& argv,
                                  const StartOptions& options) {
    if (argv.empty()) return std::nullopt;
    const auto program = FindProgram(argv[0]);
    if (!program) return std::nullopt;
    std::vector<char*> pointers;
    // The pointers borrow the strings of `argv`, which outlive the spawn call. The child sees
    // argv[0] as the caller wrote it; the path found goes to posix_spawn separately.
    for (const std::string& word : argv) pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so a relay that ignores SIGINT would pass that
    // on. The set takes effect only with the POSIX_SPAWN_SETSIGDEF flag.
    if (options.defaultInterrupts) {
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGQUIT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report through errno.
    const int error =
        posix_spawn(&pid, program->c_str(), nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::nullopt;
    return pid;
}

void WaitForProcess(pid_t pid) {
    int status = 0;
    // A signal handler can interrupt the wait, which is then taken up again; other errors, such as
    // no such child, end it. The exit status is not passed on.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace quill::relay
