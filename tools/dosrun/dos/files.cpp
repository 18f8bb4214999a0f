#include "files.h"
#include "text/ascii.h"

#include "host/confined_open.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::dosrun {

namespace fs = std::filesystem;

namespace {

// A name cut short as DOS cuts the names it is given: the part before the first dot to
// eight characters, what follows it (up to a further dot) to three.
std::string truncated83(const std::string& name) {
    const size_t dot = name.find('.');
    std::string base = name.substr(0, std::min<size_t>(dot, 8));
    if (dot == std::string::npos) return base;
    std::string ext = name.substr(dot + 1);
    ext = ext.substr(0, std::min<size_t>(ext.find('.'), 3));
    return ext.empty() ? base : base + "." + ext;
}

// The 8.3 form of a host name: the name itself when it has that form, else the name
// cut short; empty when not even that makes a DOS name.
std::string dosNameOf(const std::string& host) {
    if (host == "." || host == "..") return asciiUpper(host);
    std::string name = asciiUpper(host);
    for (char c : name)
        if (c == ' ' || c == '\\' || c == '/' || c == '*' || c == '?' || c == ':') return "";
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty()) return "";
    if (base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
        name = truncated83(name);
    return name;
}

void dosTimestamp(const struct stat& st, uint16_t& time, uint16_t& date) {
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    int year = std::max(tm.tm_year + 1900, 1980);
    time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// Characters no DOS name may hold (the path separators and the drive colon are taken
// apart before names are checked).
bool validDosName(const std::string& name) {
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::strchr("\"*+,:;<=>?[]|", c)) return false;
    }
    return true;
}

// Closes a descriptor when it leaves scope.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// A name that would lead out of the folder is refused, as DOS refuses a locked file.
uint16_t errorFromHost(int error, uint16_t otherwise) {
    return error == ENOENT ? otherwise : doserr::AccessDenied;
}

bool matchPart(const std::string& s, const std::string& p) {
    size_t i = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        if (p[k] == '*') return true;
        if (p[k] == '?') {
            if (i < s.size()) ++i;
            continue;
        }
        if (i >= s.size() || s[i] != p[k]) return false;
        ++i;
    }
    return i == s.size();
}

} // namespace

Device deviceNamed(const std::string& dosPath) {
    size_t cut = dosPath.find_last_of("\\/:");
    std::string name = asciiUpper(cut == std::string::npos ? dosPath : dosPath.substr(cut + 1));
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name == "CON") return Device::Console;
    if (name == "NUL") return Device::Null;
    if (name == "PRN" ||
        (name.size() == 4 && name.compare(0, 3, "LPT") == 0 && name[3] >= '1' && name[3] <= '3'))
        return Device::Printer;
    if (name == "AUX" ||
        (name.size() == 4 && name.compare(0, 3, "COM") == 0 && name[3] >= '1' && name[3] <= '4'))
        return Device::Aux;
    return Device::None;
}

DosFiles::DosFiles(const fs::path& root) {
    std::error_code ec;
    root_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
    rootFd_ = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

DosFiles::~DosFiles() {
    for (auto& [handle, h] : files_)
        if (h.file) std::fclose(h.file);
    if (rootFd_ >= 0) ::close(rootFd_);
}

uint16_t DosFiles::resolve(const std::string& dosPath, bool mustExist, fs::path& out,
                           std::vector<std::string>* components) const {
    std::vector<std::string> parts;
    if (uint16_t e = resolveParts(dosPath, mustExist, parts)) return e;
    out = root_;
    for (const std::string& p : parts) out /= p;
    if (components) *components = parts;
    return 0;
}

uint16_t DosFiles::resolveParts(const std::string& dosPath, bool mustExist,
                                std::vector<std::string>& parts, bool nameItself) const {
    std::string path = dosPath;
    if (path.size() >= 2 && path[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(path[0])) != 'C') return doserr::PathNotFound;
        path = path.substr(2);
    }
    parts.clear();
    if (path.empty() || (path[0] != '\\' && path[0] != '/')) parts = cwd_;
    std::vector<std::string> names;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) names.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) names.push_back(current);

    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool last = i + 1 == names.size();
        if (!validDosName(name)) return doserr::PathNotFound;
        if (name == ".") continue;
        if (name == "..") {
            if (parts.empty()) return doserr::PathNotFound; // nothing lies above drive C:
            parts.pop_back();
            continue;
        }
        std::vector<std::string> listing;
        if (!listBelow(rootFd_, parts, listing)) return doserr::PathNotFound;
        std::sort(listing.begin(), listing.end()); // the order the searches list them in
        std::string wanted = asciiUpper(truncated83(name));
        std::string match, shortened;
        for (const std::string& host : listing) {
            if (asciiUpper(host) == wanted) {
                match = host;
                break;
            }
            // A long host name is also found by the 8.3 name a search shows for it.
            if (shortened.empty() && dosNameOf(host) == wanted) shortened = host;
        }
        if (match.empty()) match = shortened;
        if (match.empty()) {
            if (!last) return doserr::PathNotFound;
            if (mustExist) return doserr::FileNotFound;
            match = truncated83(name); // a new name is cut to 8.3, as DOS would
        }
        parts.push_back(match);
    }
    if (nameItself) return 0;
    // A name that exists must be reachable without leaving the folder, links included.
    int fd = openBelow(rootFd_, parts, O_PATH);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != ENOENT) {
        return doserr::AccessDenied;
    } else if (mustExist) {
        return doserr::FileNotFound; // a link inside the folder that leads nowhere
    }
    return 0;
}

uint16_t DosFiles::freeHandle(uint16_t& handle) const {
    uint16_t h = kFirstFileHandle;
    while (h < kHandleLimit && files_.count(h)) ++h;
    if (h >= kHandleLimit) return doserr::TooManyOpen;
    handle = h;
    return 0;
}

uint16_t DosFiles::openDevice(Device device, uint16_t& handle) {
    uint16_t h = 0;
    if (uint16_t e = freeHandle(h)) return e;
    files_[h] = OpenHandle{nullptr, device};
    handle = h;
    return 0;
}

std::FILE* DosFiles::fileOf(uint16_t handle) const {
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : it->second.file;
}

Device DosFiles::deviceOf(uint16_t handle) const {
    auto it = files_.find(handle);
    return it == files_.end() ? Device::None : it->second.device;
}

uint16_t DosFiles::create(const std::string& name, uint16_t& handle) {
    if (Device d = deviceNamed(name); d != Device::None) return openDevice(d, handle);
    std::vector<std::string> parts;
    if (uint16_t e = resolveParts(name, false, parts)) return e;
    if (parts.empty()) return doserr::AccessDenied;
    uint16_t h = 0;
    if (uint16_t e = freeHandle(h)) return e;
    int fd = openBelow(rootFd_, parts, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return doserr::AccessDenied; // a folder, a link out, no permission
    std::FILE* f = ::fdopen(fd, "w+b");
    if (!f) {
        ::close(fd);
        return doserr::TooManyOpen;
    }
    files_[h] = OpenHandle{f, Device::None};
    handle = h;
    return 0;
}

uint16_t DosFiles::open(const std::string& name, uint8_t mode, uint16_t& handle) {
    uint8_t access = mode & 7;
    if (access > 2) return doserr::InvalidAccess;
    if (Device d = deviceNamed(name); d != Device::None) return openDevice(d, handle);
    std::vector<std::string> parts;
    if (uint16_t e = resolveParts(name, true, parts)) return e;
    uint16_t h = 0;
    if (uint16_t e = freeHandle(h)) return e;
    int fd = openBelow(rootFd_, parts, access == 0 ? O_RDONLY : O_RDWR);
    if (fd < 0) return errorFromHost(errno, doserr::FileNotFound);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return doserr::AccessDenied;
    }
    std::FILE* f = ::fdopen(fd, access == 0 ? "rb" : "r+b");
    if (!f) {
        ::close(fd);
        return doserr::TooManyOpen;
    }
    files_[h] = OpenHandle{f, Device::None, access};
    handle = h;
    return 0;
}

uint16_t DosFiles::close(uint16_t handle) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    if (it->second.file) std::fclose(it->second.file);
    files_.erase(it);
    return 0;
}

uint16_t DosFiles::read(uint16_t handle, uint8_t* buffer, uint32_t count, uint32_t& done) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    done = 0;
    if (!it->second.file) return 0;                          // NUL, PRN and AUX read as end of file
    if (it->second.access == 1) return doserr::AccessDenied; // opened for writing only
    std::fflush(it->second.file);
    done = uint32_t(std::fread(buffer, 1, count, it->second.file));
    return 0;
}

uint16_t DosFiles::write(uint16_t handle, const uint8_t* buffer, uint32_t count, uint32_t& done) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    std::FILE* f = it->second.file;
    if (!f) {
        done = count; // NUL, PRN and AUX take everything
        return 0;
    }
    if (it->second.access == 0) return doserr::AccessDenied; // opened for reading only
    if (count == 0) {
        // Writing nothing truncates the file at the current position.
        std::fflush(f);
        long pos = std::ftell(f);
        if (pos >= 0 && ::ftruncate(fileno(f), pos) != 0) return doserr::AccessDenied;
        done = 0;
        return 0;
    }
    std::fseek(f, 0, SEEK_CUR); // a read may have preceded this write
    done = uint32_t(std::fwrite(buffer, 1, count, f));
    std::fflush(f);
    return 0;
}

uint16_t DosFiles::seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    if (origin > 2) return doserr::InvalidFunction;
    if (!it->second.file) {
        position = 0; // a device has no position
        return 0;
    }
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // A position before the start of the file (or beyond what the host can seek to) is
    // no error: the pointer goes to the end of the file, as DOSBox shows it.
    if (std::fseek(it->second.file, offset, kWhence[origin]) != 0)
        std::fseek(it->second.file, 0, SEEK_END);
    position = uint32_t(std::ftell(it->second.file));
    return 0;
}

uint16_t DosFiles::duplicate(uint16_t handle, uint16_t& copy) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    if (!it->second.file) return openDevice(it->second.device, copy);
    uint16_t h = 0;
    if (uint16_t e = freeHandle(h)) return e;
    int fd = ::fcntl(fileno(it->second.file), F_DUPFD_CLOEXEC, 0);
    std::FILE* f = fd >= 0 ? fdopen(fd, "r+b") : nullptr;
    if (!f) f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) ::close(fd);
        return doserr::TooManyOpen;
    }
    files_[h] = OpenHandle{f, Device::None, it->second.access};
    copy = h;
    return 0;
}

bool DosFiles::atEnd(uint16_t handle) const {
    auto it = files_.find(handle);
    if (it == files_.end() || !it->second.file) return true;
    std::FILE* f = it->second.file;
    long pos = std::ftell(f);
    struct stat st {};
    return pos < 0 || ::fstat(fileno(f), &st) != 0 || pos >= st.st_size;
}

uint16_t DosFiles::duplicateTo(uint16_t handle, uint16_t target) {
    if (target >= kHandleLimit) return doserr::InvalidHandle;
    auto it = files_.find(handle);
    if (it == files_.end() && handle >= kFirstFileHandle) return doserr::InvalidHandle;
    if (handle == target) return 0;
    if (files_.count(target)) close(target);
    if (it == files_.end()) { // a standard device
        if (target >= kFirstFileHandle) files_[target] = OpenHandle{nullptr, Device::Console, 2};
        return 0;
    }
    if (!it->second.file) {
        files_[target] = it->second;
        return 0;
    }
    int fd = ::fcntl(fileno(it->second.file), F_DUPFD_CLOEXEC, 0);
    std::FILE* f = fd >= 0 ? fdopen(fd, it->second.access == 0 ? "rb" : "r+b") : nullptr;
    if (!f) {
        if (fd >= 0) ::close(fd);
        return doserr::TooManyOpen;
    }
    files_[target] = OpenHandle{f, Device::None, it->second.access};
    return 0;
}

uint16_t DosFiles::remove(const std::string& name) {
    if (deviceNamed(name) != Device::None) return doserr::AccessDenied;
    std::vector<std::string> parts;
    if (uint16_t e = resolveParts(name, true, parts, true)) return e;
    if (parts.empty()) return doserr::AccessDenied;
    Fd parent(openParentBelow(rootFd_, parts));
    if (parent.fd < 0) return doserr::PathNotFound;
    // The name itself goes, never what a link names; a folder is refused.
    return ::unlinkat(parent.fd, parts.back().c_str(), 0) == 0 ? 0 : doserr::AccessDenied;
}

uint16_t DosFiles::rename(const std::string& from, const std::string& to) {
    if (deviceNamed(from) != Device::None || deviceNamed(to) != Device::None)
        return doserr::AccessDenied;
    std::vector<std::string> a, b;
    if (uint16_t e = resolveParts(from, true, a, true)) return e;
    if (uint16_t e = resolveParts(to, false, b)) return e;
    if (a.empty() || b.empty()) return doserr::AccessDenied;
    Fd fromDir(openParentBelow(rootFd_, a));
    Fd toDir(openParentBelow(rootFd_, b));
    if (fromDir.fd < 0 || toDir.fd < 0) return doserr::PathNotFound;
    struct stat st {};
    if (::fstatat(toDir.fd, b.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return doserr::AccessDenied;
    return ::renameat(fromDir.fd, a.back().c_str(), toDir.fd, b.back().c_str()) == 0
               ? 0
               : doserr::AccessDenied;
}

uint16_t DosFiles::getAttributes(const std::string& name, uint16_t& attributes) {
    if (deviceNamed(name) != Device::None) {
        attributes = 0;
        return 0;
    }
    std::vector<std::string> parts;
    if (uint16_t e = resolveParts(name, true, parts)) return e;
    Fd fd(openBelow(rootFd_, parts, O_PATH));
    struct stat st {};
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) return errorFromHost(errno, doserr::FileNotFound);
    attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    int writable = ::faccessat(fd.fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH);
    if (writable != 0 && errno == EINVAL) // no faccessat2: judge by the mode bits
        writable = (st.st_mode & 0222) ? 0 : -1;
    if (writable != 0) attributes |= 0x01;
    return 0;
}

uint16_t DosFiles::fileTime(uint16_t handle, uint16_t& time, uint16_t& date) {
    std::FILE* f = fileOf(handle);
    if (!f) return doserr::InvalidHandle;
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) return doserr::InvalidHandle;
    dosTimestamp(st, time, date);
    return 0;
}

uint16_t DosFiles::setFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    std::FILE* f = fileOf(handle);
    if (!f) return doserr::InvalidHandle;
    std::tm tm{};
    tm.tm_year = ((date >> 9) & 0x7F) + 80;
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::mktime(&tm);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    std::fflush(f);
    return ::futimens(fileno(f), times) == 0 ? 0 : doserr::AccessDenied;
}

uint16_t DosFiles::makeDirectory(const std::string& name) {
    if (deviceNamed(name) != Device::None) return doserr::AccessDenied;
    std::vector<std::string> parts;
    if (uint16_t e = resolveParts(name, false, parts)) return e;
    if (parts.empty()) return doserr::AccessDenied;
    Fd parent(openParentBelow(rootFd_, parts));
    if (parent.fd < 0) return doserr::PathNotFound;
    return ::mkdirat(parent.fd, parts.back().c_str(), 0777) == 0 ? 0 : doserr::AccessDenied;
}

uint16_t DosFiles::removeDirectory(const std::string& name) {
    std::vector<std::string> parts;
    if (uint16_t e = resolveParts(name, true, parts)) return e;
    if (parts.empty()) return doserr::AccessDenied;
    Fd parent(openParentBelow(rootFd_, parts));
    struct stat st {};
    if (parent.fd < 0 ||
        ::fstatat(parent.fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode))
        return doserr::PathNotFound;
    if (parts == cwd_) return doserr::CurrentDirectory;
    return ::unlinkat(parent.fd, parts.back().c_str(), AT_REMOVEDIR) == 0 ? 0
                                                                          : doserr::AccessDenied;
}

uint16_t DosFiles::changeDirectory(const std::string& name) {
    std::vector<std::string> parts;
    if (resolveParts(name, true, parts) != 0) return doserr::PathNotFound;
    Fd fd(openBelow(rootFd_, parts, O_PATH | O_DIRECTORY));
    if (fd.fd < 0) return doserr::PathNotFound;
    cwd_ = parts;
    return 0;
}

std::string DosFiles::currentDirectory() const {
    std::string s;
    for (const std::string& p : cwd_) {
        if (!s.empty()) s += '\\';
        s += asciiUpper(p);
    }
    return s;
}

bool DosFiles::matchesPattern(const std::string& name, const std::string& pattern) {
    auto split = [](const std::string& s, std::string& base, std::string& ext) {
        size_t dot = s.find('.');
        base = s.substr(0, dot);
        ext = dot == std::string::npos ? "" : s.substr(dot + 1);
    };
    std::string nb, ne, pb, pe;
    split(asciiUpper(name), nb, ne);
    split(asciiUpper(pattern), pb, pe);
    if (pattern.find('.') == std::string::npos) pe = "";
    if (name == "." || name == "..") return pattern == "*.*" || pattern == "*";
    return matchPart(nb, pb) && matchPart(ne, pe);
}

uint16_t DosFiles::findFirst(uint32_t search, const std::string& pattern, uint8_t attributes,
                             FoundFile& found) {
    std::string dirPart, filePart = pattern;
    size_t cut = pattern.find_last_of("\\/:");
    if (cut != std::string::npos) {
        dirPart = pattern.substr(0, cut + 1);
        filePart = pattern.substr(cut + 1);
        // "SUB\" names the folder SUB; "\" and "C:\" stay the root.
        const bool root = dirPart.size() == 1 || (dirPart.size() == 3 && dirPart[1] == ':');
        if (dirPart.back() != ':' && !root) dirPart.pop_back();
    }
    std::vector<std::string> parts;
    if (uint16_t e = resolveParts(dirPart.empty() ? "." : dirPart, true, parts))
        return e == doserr::FileNotFound ? doserr::PathNotFound : e;
    if (filePart.empty()) filePart = "*.*";
    std::vector<std::string> names;
    if (!listBelow(rootFd_, parts, names)) return doserr::PathNotFound;
    std::sort(names.begin(), names.end());
    Search s;
    std::set<std::string> listed; // two long names may cut to one 8.3 name: the first wins
    for (const std::string& host : names) {
        std::string dosName = dosNameOf(host);
        if (dosName.empty() || !listed.insert(dosName).second) continue;
        if (!matchesPattern(dosName, filePart)) continue;
        // What a link names is shown only when it lies inside the folder.
        std::vector<std::string> entry = parts;
        entry.push_back(host);
        Fd fd(openBelow(rootFd_, entry, O_PATH));
        struct stat st {};
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) continue;
        FoundFile f;
        f.dosName = dosName;
        bool isDir = S_ISDIR(st.st_mode);
        if (isDir && !(attributes & 0x10)) continue;
        f.attributes = isDir ? 0x10 : 0x20;
        f.size = isDir ? 0 : uint32_t(st.st_size);
        dosTimestamp(st, f.time, f.date);
        s.results.push_back(f);
    }
    searches_[search] = std::move(s);
    return findNext(search, found);
}

uint16_t DosFiles::findNext(uint32_t search, FoundFile& found) {
    auto it = searches_.find(search);
    if (it == searches_.end() || it->second.next >= it->second.results.size())
        return doserr::NoMoreFiles;
    found = it->second.results[it->second.next++];
    return 0;
}

} // namespace quill::dosrun
