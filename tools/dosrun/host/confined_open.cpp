#include "confined_open.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quill::dosrun {

namespace {

bool kernelConfinement = true;

std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (!path.empty()) path += '/';
        path += parts[i];
    }
    return path.empty() ? std::string(".") : path;
}

bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// openat2 with RESOLVE_BENEATH: links are followed only while they stay below the folder.
// Returns -2 when the kernel lacks the call.
int openWithKernel(int rootFd, const std::string& path, int flags, mode_t mode) {
    open_how how{};
    how.flags = uint64_t(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        long fd = ::syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
        if (fd >= 0) return int(fd);
        if (errno == EINTR || errno == EAGAIN) continue;
        if (errno == ENOSYS || errno == E2BIG || errno == EPERM) return -2;
        return -1;
    }
}

// Component by component, following no link at all.
int openByWalk(int rootFd, const std::vector<std::string>& parts, int flags, mode_t mode) {
    int dir = ::openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    if (parts.empty()) {
        int fd = ::openat(rootFd, ".", flags | O_CLOEXEC, mode);
        ::close(dir);
        return fd;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        int next = ::openat(dir, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int saved = errno;
        ::close(dir);
        if (next < 0) {
            errno = saved == ENOTDIR ? ELOOP : saved; // a link where a folder should be
            return -1;
        }
        dir = next;
    }
    int fd = ::openat(dir, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    int saved = errno;
    ::close(dir);
    if (fd >= 0 && (flags & O_PATH)) {
        // O_PATH with O_NOFOLLOW opens a link itself instead of refusing it.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISLNK(st.st_mode)) {
            ::close(fd);
            errno = ELOOP;
            return -1;
        }
    }
    if (fd < 0) errno = saved;
    return fd;
}

} // namespace

void useKernelConfinement(bool on) {
    kernelConfinement = on;
}

int openBelow(int rootFd, const std::vector<std::string>& parts, int flags, mode_t mode) {
    for (const std::string& p : parts) {
        if (!plainName(p)) {
            errno = EXDEV;
            return -1;
        }
    }
    if (kernelConfinement) {
        int fd = openWithKernel(rootFd, joined(parts, parts.size()), flags, mode);
        if (fd != -2) return fd;
    }
    return openByWalk(rootFd, parts, flags, mode);
}

int openParentBelow(int rootFd, const std::vector<std::string>& parts) {
    if (parts.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<std::string> parent(parts.begin(), parts.end() - 1);
    if (!plainName(parts.back())) {
        errno = EXDEV;
        return -1;
    }
    return openBelow(rootFd, parent, O_PATH | O_DIRECTORY);
}

bool listBelow(int rootFd, const std::vector<std::string>& parts, std::vector<std::string>& names) {
    int fd = openBelow(rootFd, parts, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    names.clear();
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

} // namespace quill::dosrun
