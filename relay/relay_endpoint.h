#pragma once
// Where the IDE's endpoints live: a private per-user folder of Unix-domain sockets,
// one per running IDE, each named after the window class and the IDE's process id.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quill::relay {

// The per-user folders an endpoint may live in, in order: "$XDG_RUNTIME_DIR/quill" when
// that runtime folder is safe, "<temporary folder>/quill-<uid>", and last
// "<cache folder>/quill-relay" ($XDG_CACHE_HOME or ~/.cache), for when another user has
// taken the temporary folder's name first.
std::vector<std::string> EndpointFolderCandidates();

// The first candidate that is a private folder; with `create` missing ones are made
// (mode 0700) on the way. Returns nothing when no candidate is safe: each is missing,
// not a real directory, owned by another user, or writable by anyone else.
std::optional<std::string> EndpointFolder(bool create);

// Every candidate that is a private folder now: the relay looks in each.
std::vector<std::string> EndpointFolders();

// True when `path` is a directory (not a link) owned by this user that nobody else can write.
bool IsPrivateFolder(const std::string& path);

// "<folder>/QUILLWIN.<pid>.sock" for a process's first endpoint, and
// "<folder>/QUILLWIN.<pid>-<instance>.sock" for further ones (a second frame in one process).
std::string EndpointPath(const std::string& folder, pid_t pid, unsigned instance = 0);

// The process id in an endpoint's file name, or nothing for other names.
std::optional<pid_t> EndpointPid(std::string_view fileName);

struct Endpoint {
    pid_t pid;
    std::string path;
};

// Every endpoint in the folder, in ascending order of process id.
std::vector<Endpoint> ListEndpoints(const std::string& folder);

// The user id of the process at the other end of a connected Unix-domain socket.
std::optional<uid_t> PeerUid(int fd);

} // namespace quill::relay
