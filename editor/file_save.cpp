#include "editor/file_save.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

ssize_t RealWrite(int fd, const void* data, size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}

int RealFsync(int fd) {
    return ::fsync(fd);
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closing is a step that can fail (NFS reports a late write error there).
    bool Close() {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0 || errno == EINTR;
    }
};

FileSaveResult Failed(const char* step, int error = errno, bool inPlace = false) {
    FileSaveResult r;
    r.error = error ? error : EIO;
    r.step = step;
    r.inPlace = inPlace;
    return r;
}

// Every byte at its offset, or false with errno set. A short write is retried; a write
// that makes no progress reports no space.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            TheFileSaveIo().write(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool Sync(int fd) {
    while (TheFileSaveIo().fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A new file beside `path` (or in `folder`), opened for writing only by us.
int CreateTemporary(const std::string& folder, const std::string& name, std::string& made) {
    std::string pattern = folder + "/." + name + ".saving-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0) made = buffer.data();
    return fd;
}

void SyncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) (void)TheFileSaveIo().fsync(dir.fd);
}

bool MakeFolders(const std::string& path) {
    std::string at;
    size_t from = 0;
    while (from <= path.size()) {
        size_t cut = path.find('/', from);
        if (cut == std::string::npos) cut = path.size();
        at = path.substr(0, cut);
        if (!at.empty() && ::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return false;
        from = cut + 1;
    }
    return true;
}

// The whole file, or false when it cannot be read.
bool ReadWhole(int fd, std::string& out) {
    out.clear();
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buffer, size_t(n));
        at += n;
    }
}

FileSaveResult SaveReplacing(const std::string& path, const std::string& bytes,
                             const struct stat* old) {
    const std::string folder = FolderOf(path);
    std::string temporary;
    Fd file(CreateTemporary(folder, NameOf(path), temporary));
    if (file.fd < 0) return Failed("创建临时文件");
    auto abandon = [&](const char* step) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failed(step, error);
    };
    const mode_t mode = old ? (old->st_mode & 07777) : (0666 & ~[] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }());
    struct stat made {};
    if (old && ::fstat(file.fd, &made) == 0 &&
        (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        ::fchown(file.fd, old->st_uid, old->st_gid) != 0)
        return abandon("设置所有者");
    if (::fchmod(file.fd, mode) != 0) return abandon("设置权限");
    if (!WriteAll(file.fd, bytes)) return abandon("写入");
    if (!Sync(file.fd)) return abandon("同步");
    if (!file.Close()) return abandon("关闭");
    if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon("替换");
    SyncFolder(folder);
    FileSaveResult r;
    r.ok = true;
    return r;
}

FileSaveResult SaveInPlace(const std::string& path, const std::string& bytes) {
    Fd file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.fd < 0) return Failed("打开", errno, true);
    std::string old;
    const bool haveOld = ReadWhole(file.fd, old);
    if (!haveOld) return Failed("读取原文件", errno, true);

    // The copy that makes a crash during the write recoverable: beside the file when the
    // folder takes it, else in the cache folder.
    std::string copy;
    Fd copyFile(CreateTemporary(FolderOf(path), NameOf(path), copy));
    if (copyFile.fd < 0) {
        const std::string cache = FileSaveCacheFolder();
        if (MakeFolders(cache)) copyFile.fd = CreateTemporary(cache, NameOf(path), copy);
    }
    if (copyFile.fd < 0) return Failed("创建备份副本", errno, true);
    auto dropCopy = [&] { ::unlink(copy.c_str()); };
    if (!WriteAll(copyFile.fd, bytes) || !Sync(copyFile.fd) || !copyFile.Close()) {
        const int error = errno;
        dropCopy();
        return Failed("写入备份副本", error, true);
    }

    // Room for the longer text first, so that a full disk stops the save before the file
    // has changed at all.
    if (bytes.size() > old.size()) {
        int e = ::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size()));
        if (e != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            const int error = errno;
            dropCopy();
            return Failed("分配空间", error, true);
        }
    }
    const char* failed = nullptr;
    if (!WriteAll(file.fd, bytes))
        failed = "写入";
    else if (::ftruncate(file.fd, off_t(bytes.size())) != 0)
        failed = "截断";
    else if (!Sync(file.fd))
        failed = "同步";
    if (failed) {
        const int error = errno;
        // Put the old bytes back; they fitted before. If even that fails the copy stays.
        const bool restored =
            WriteAll(file.fd, old) && ::ftruncate(file.fd, off_t(old.size())) == 0 && Sync(file.fd);
        if (restored) dropCopy();
        FileSaveResult r = Failed(failed, error, true);
        r.fileKept = restored;
        if (!restored) r.copy = copy;
        return r;
    }
    if (!file.Close()) {
        const int error = errno;
        FileSaveResult r = Failed("关闭", error, true); // the file may not hold the text
        r.fileKept = false;
        r.copy = copy;
        return r;
    }
    dropCopy();
    FileSaveResult r;
    r.ok = true;
    r.inPlace = true;
    return r;
}

} // namespace

FileSaveIo& TheFileSaveIo() {
    static FileSaveIo io{&RealWrite, &RealFsync};
    return io;
}

std::string FileSaveCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "/tmp") + "/.cache";
    }
    return base + "/quill/saving";
}

std::vector<std::string> FindSaveLeftovers(const std::string& path) {
    const std::string prefix = "." + NameOf(path) + ".saving-";
    std::vector<std::pair<time_t, std::string>> found;
    for (const std::string& folder : {FolderOf(path), FileSaveCacheFolder()}) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat st {};
            const std::string full = folder + "/" + name;
            if (name.rfind(prefix, 0) == 0 && ::lstat(full.c_str(), &st) == 0 &&
                S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                found.emplace_back(st.st_mtime, full);
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [time, file] : found) paths.push_back(file);
    return paths;
}

// The file a chain of links ends at, also when that file does not exist yet (a link made
// before its file): each relative target is read from the link's folder.
static std::string FollowLinks(const std::string& given) {
    std::string path = given;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        const std::string to(target, size_t(n));
        path = to[0] == '/' || path.find('/') == std::string::npos ? to : FolderOf(path) + "/" + to;
    }
    return path;
}

FileStamp StampOfFile(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

FileSaveResult SaveFileBytes(const std::string& given, const std::string& bytes) {
    // Through a symbolic link the file it names is saved, and the link stays.
    const std::string path = FollowLinks(given);

    struct stat old {};
    if (::stat(path.c_str(), &old) != 0) {
        if (errno != ENOENT) return Failed("打开");
        return SaveReplacing(path, bytes, nullptr);
    }
    if (!S_ISREG(old.st_mode)) return Failed("打开", EINVAL);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Failed("打开");
    // Replacing keeps the file what it is only with one link and an owner and group the
    // new file can be given; a folder we cannot write leaves only the in-place write.
    const bool canGiveBack = old.st_uid == ::geteuid() || ::geteuid() == 0;
    if (old.st_nlink == 1 && canGiveBack &&
        ::faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
        FileSaveResult r = SaveReplacing(path, bytes, &old);
        // A file system that will not take the owner back, or a folder that takes no new
        // file after all: write in place instead.
        if (r.ok || (r.step != "设置所有者" && r.step != "创建临时文件")) return r;
    }
    return SaveInPlace(path, bytes);
}
