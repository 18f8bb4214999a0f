#include "relay/relay_endpoint.h"

#include "relay/relay_protocol.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::relay {

bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 022) == 0;
}

namespace {

std::optional<std::string> PrivateSubfolder(const std::string& path, bool create) {
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!IsPrivateFolder(path)) return std::nullopt;
    return path;
}

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/') return tmp;
    return "/tmp";
}

std::string CacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') return cache;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache";
    return std::string();
}

} // namespace

std::vector<std::string> EndpointFolderCandidates() {
    std::vector<std::string> folders;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
        folders.push_back(std::string(runtime) + "/quill");
    folders.push_back(TemporaryFolder() + "/quill-" + std::to_string(getuid()));
    const std::string cache = CacheFolder();
    if (!cache.empty()) folders.push_back(cache + "/quill-relay");
    return folders;
}

std::optional<std::string> EndpointFolder(bool create) {
    for (const std::string& folder : EndpointFolderCandidates()) {
        // The cache folder itself may not exist yet on a fresh account.
        if (create && folder.ends_with("/quill-relay"))
            mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
        if (auto usable = PrivateSubfolder(folder, create)) return usable;
    }
    return std::nullopt;
}

std::vector<std::string> EndpointFolders() {
    std::vector<std::string> folders;
    for (const std::string& folder : EndpointFolderCandidates())
        if (IsPrivateFolder(folder)) folders.push_back(folder);
    return folders;
}

std::string EndpointPath(const std::string& folder, pid_t pid, unsigned instance) {
    const std::string suffix = instance == 0 ? std::string() : "-" + std::to_string(instance);
    return folder + "/" + std::string(kWindowClassName) + "." + std::to_string(pid) + suffix +
           ".sock";
}

std::optional<pid_t> EndpointPid(std::string_view fileName) {
    const std::string prefix = std::string(kWindowClassName) + ".";
    constexpr std::string_view suffix = ".sock";
    if (fileName.size() <= prefix.size() + suffix.size() || !fileName.starts_with(prefix) ||
        !fileName.ends_with(suffix))
        return std::nullopt;
    std::string_view digits =
        fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    // A further endpoint of the same process: "<pid>-<instance>".
    if (const auto dash = digits.find('-'); dash != std::string_view::npos && dash > 0) {
        const std::string_view instance = digits.substr(dash + 1);
        unsigned number = 0;
        const auto [end, error] =
            std::from_chars(instance.data(), instance.data() + instance.size(), number);
        if (instance.empty() || error != std::errc() || end != instance.data() + instance.size())
            return std::nullopt;
        digits = digits.substr(0, dash);
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

std::vector<Endpoint> ListEndpoints(const std::string& folder) {
    std::vector<Endpoint> endpoints;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return endpoints;
    while (const dirent* entry = readdir(dir)) {
        if (const auto pid = EndpointPid(entry->d_name))
            endpoints.push_back({*pid, folder + "/" + entry->d_name});
    }
    closedir(dir);
    std::sort(endpoints.begin(), endpoints.end(),
              [](const Endpoint& a, const Endpoint& b) { return a.pid < b.pid; });
    return endpoints;
}

std::optional<uid_t> PeerUid(int fd) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

} // namespace quill::relay
