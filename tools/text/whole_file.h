// Whole files for the tools: what they read is a regular file of a bounded size (a device,
// a FIFO or a folder named by mistake or by a link never blocks or grows a tool), and what
// they write replaces the old file only when complete (a full disk leaves it whole).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

// Reads `path` into `out`: only a regular file of at most `limit` bytes. Returns "" when
// read, else the reason it was not; `missing` tells that no such file exists. A FIFO or a
// device is never waited on or read: it is opened without blocking and refused.
inline std::string readRegularFile(const std::string& path, size_t limit, std::string& out,
                                   bool& missing) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return std::strerror(errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (uint64_t(st.st_size) > limit) return "file too large";
    out.clear();
    out.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return "it is not a regular file";
            return std::strerror(errno);
        }
        if (n == 0) break;
        if (out.size() + size_t(n) > limit) return "file too large"; // it grew
        out.append(buffer, size_t(n));
    }
    return "";
}

// Writes `size` bytes as the file `path`: into a new file beside it, synced, then renamed
// over the old one. Returns "" when written, else the reason; the old file is then
// untouched and nothing new is left. A link is kept: the file it points to is replaced.
// The new file has the old one's mode, or the usual mode for a new file.
inline std::string replaceFile(const std::string& path, const void* data, size_t size) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) { // a link's file is the one replaced
        char link[4096];
        ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
        if (n < 0) break;
        std::string to(link, size_t(n));
        size_t slash = target.find_last_of('/');
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
    struct stat old {};
    bool hadOld = ::stat(target.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode)) return "it is a folder";
    if (hadOld && !S_ISREG(old.st_mode)) return "it is not a regular file";
    std::string temporary = target + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::string(std::strerror(error));
    };
    mode_t mode = 0666;
    if (hadOld) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd, mode) != 0) return fail(errno);
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        done += size_t(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return std::strerror(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return std::strerror(error);
    }
    return "";
}

} // namespace quill
