#pragma once
// Where the IDE's endpoints live: a private per-user folder of Unix-domain sockets,
// one per running IDE, each named after the window class and the IDE's process id.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace relay {

// The per-user folder: "$XDG_RUNTIME_DIR/quill" when that runtime folder is safe,
// otherwise "<temporary folder>/quill-<uid>". With `create` the folder is made (mode
// 0700) when missing. Returns nothing when the folder is missing or unsafe: not a real
// directory, owned by another user, or writable by anyone else.
std::optional<std::string> EndpointFolder(bool create);

// True when `path` is a directory (not a link) owned by this user that nobody else can write.
bool IsPrivateFolder(const std::string& path);

// "<folder>/QUILLWIN.<pid>.sock"
std::string EndpointPath(const std::string& folder, pid_t pid);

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

} // namespace relay
