#include "files.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace dosrun {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The 8.3 form of a host name, or empty when the name has no such form.
std::string dosNameOf(const std::string& host) {
    if (host == "." || host == "..") return upper(host);
    std::string name = upper(host);
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
        return "";
    for (char c : name)
        if (c == ' ' || c == '\\' || c == '/' || c == '*' || c == '?') return "";
    return ext.empty() ? base : base + "." + ext;
}

void dosTimestamp(const fs::path& p, uint16_t& time, uint16_t& date) {
    struct stat st {};
    time = date = 0;
    if (::stat(p.c_str(), &st) != 0) return;
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    int year = std::max(tm.tm_year + 1900, 1980);
    time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// Compares one part of a name, base or extension, with the same part of a pattern. Both must
// already be in the same case.
bool matchPart(const std::string& s, const std::string& p) {
    size_t i = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        // The rest of the pattern is ignored after a star, so "*X" matches whatever "*" matches.
        if (p[k] == '*') return true;
        if (p[k] == '?') {
            if (i < s.size()) ++i;
            continue;
        }
        if (i >= s.size() || s[i] != p[k]) return false;
        ++i;
    }
    // Characters left over mean no match: "ABC" against "AB" stops with i at 2 of 3.
    return i == s.size();
}

} // namespace

DosFiles::DosFiles(const fs::path& root) {
    std::error_code ec;
    root_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
}

DosFiles::~DosFiles() {
    for (auto& [handle, f] : files_) std::fclose(f);
}

uint16_t DosFiles::resolve(const std::string& dosPath, bool mustExist, fs::path& out,
                           std::vector<std::string>* components) const {
    std::string path = dosPath;
    if (path.size() >= 2 && path[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(path[0])) != 'C') return doserr::PathNotFound;
        path = path.substr(2);
    }
    std::vector<std::string> parts;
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

    std::error_code ec;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool last = i + 1 == names.size();
        if (name == ".") continue;
        if (name == "..") {
            if (parts.empty()) return doserr::PathNotFound; // nothing lies above drive C:
            parts.pop_back();
            continue;
        }
        fs::path dir = root_;
        for (const std::string& p : parts) dir /= p;
        std::string wanted = upper(name);
        std::string match;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            std::string host = entry.path().filename().string();
            if (upper(host) == wanted) {
                match = host;
                break;
            }
        }
        if (match.empty()) {
            if (!last) return doserr::PathNotFound;
            if (mustExist) return doserr::FileNotFound;
            match = name;
        }
        parts.push_back(match);
    }
    fs::path result = root_;
    for (const std::string& p : parts) result /= p;
    // A symbolic link inside the folder must not lead out of it either.
    fs::path real = fs::weakly_canonical(result, ec);
    auto rel = real.lexically_relative(root_);
    if (ec || (!rel.empty() && *rel.begin() == "..")) return doserr::AccessDenied;
    out = result;
    if (components) *components = parts;
    return 0;
}

uint16_t DosFiles::create(const std::string& name, uint16_t& handle) {
    fs::path p;
    if (uint16_t e = resolve(name, false, p)) return e;
    std::error_code ec;
    if (fs::is_directory(p, ec)) return doserr::AccessDenied;
    uint16_t h = kFirstFileHandle;
    while (h < kHandleLimit && files_.count(h)) ++h;
    if (h >= kHandleLimit) return doserr::TooManyOpen;
    std::FILE* f = std::fopen(p.c_str(), "w+b");
    if (!f) return doserr::AccessDenied;
    files_[h] = f;
    handle = h;
    return 0;
}

uint16_t DosFiles::open(const std::string& name, uint8_t mode, uint16_t& handle) {
    fs::path p;
    if (uint16_t e = resolve(name, true, p)) return e;
    std::error_code ec;
    if (fs::is_directory(p, ec)) return doserr::AccessDenied;
    uint8_t access = mode & 7;
    if (access > 2) return doserr::InvalidAccess;
    uint16_t h = kFirstFileHandle;
    while (h < kHandleLimit && files_.count(h)) ++h;
    if (h >= kHandleLimit) return doserr::TooManyOpen;
    std::FILE* f = std::fopen(p.c_str(), access == 0 ? "rb" : "r+b");
    if (!f) return doserr::AccessDenied;
    files_[h] = f;
    handle = h;
    return 0;
}

uint16_t DosFiles::close(uint16_t handle) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    std::fclose(it->second);
    files_.erase(it);
    return 0;
}

uint16_t DosFiles::read(uint16_t handle, uint8_t* buffer, uint32_t count, uint32_t& done) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    std::fflush(it->second);
    done = uint32_t(std::fread(buffer, 1, count, it->second));
    return 0;
}

uint16_t DosFiles::write(uint16_t handle, const uint8_t* buffer, uint32_t count, uint32_t& done) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    std::FILE* f = it->second;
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
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (std::fseek(it->second, offset, kWhence[origin]) != 0) return doserr::InvalidFunction;
    position = uint32_t(std::ftell(it->second));
    return 0;
}

uint16_t DosFiles::duplicate(uint16_t handle, uint16_t& copy) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    uint16_t h = kFirstFileHandle;
    while (h < kHandleLimit && files_.count(h)) ++h;
    if (h >= kHandleLimit) return doserr::TooManyOpen;
    int fd = ::dup(fileno(it->second));
    std::FILE* f = fd >= 0 ? fdopen(fd, "r+b") : nullptr;
    if (!f) f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) return doserr::TooManyOpen;
    files_[h] = f;
    copy = h;
    return 0;
}

uint16_t DosFiles::remove(const std::string& name) {
    fs::path p;
    if (uint16_t e = resolve(name, true, p)) return e;
    std::error_code ec;
    if (fs::is_directory(p, ec)) return doserr::AccessDenied;
    return fs::remove(p, ec) ? 0 : doserr::AccessDenied;
}

uint16_t DosFiles::rename(const std::string& from, const std::string& to) {
    fs::path a, b;
    if (uint16_t e = resolve(from, true, a)) return e;
    if (uint16_t e = resolve(to, false, b)) return e;
    std::error_code ec;
    if (fs::exists(b, ec)) return doserr::AccessDenied;
    fs::rename(a, b, ec);
    return ec ? doserr::AccessDenied : 0;
}

uint16_t DosFiles::getAttributes(const std::string& name, uint16_t& attributes) {
    fs::path p;
    if (uint16_t e = resolve(name, true, p)) return e;
    std::error_code ec;
    attributes = fs::is_directory(p, ec) ? 0x10 : 0x20;
    if (::access(p.c_str(), W_OK) != 0) attributes |= 0x01;
    return 0;
}

uint16_t DosFiles::fileTime(uint16_t handle, uint16_t& time, uint16_t& date) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
    struct stat st {};
    if (::fstat(fileno(it->second), &st) != 0) return doserr::InvalidHandle;
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    int year = std::max(tm.tm_year + 1900, 1980);
    time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return 0;
}

uint16_t DosFiles::setFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    auto it = files_.find(handle);
    if (it == files_.end()) return doserr::InvalidHandle;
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
    std::fflush(it->second);
    return ::futimens(fileno(it->second), times) == 0 ? 0 : doserr::AccessDenied;
}

uint16_t DosFiles::makeDirectory(const std::string& name) {
    fs::path p;
    if (uint16_t e = resolve(name, false, p)) return e;
    std::error_code ec;
    return fs::create_directory(p, ec) ? 0 : doserr::AccessDenied;
}

uint16_t DosFiles::removeDirectory(const std::string& name) {
    fs::path p;
    std::vector<std::string> parts;
    if (uint16_t e = resolve(name, true, p, &parts)) return e;
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return doserr::PathNotFound;
    if (parts == cwd_) return doserr::CurrentDirectory;
    return fs::remove(p, ec) ? 0 : doserr::AccessDenied;
}

uint16_t DosFiles::changeDirectory(const std::string& name) {
    fs::path p;
    std::vector<std::string> parts;
    if (resolve(name, true, p, &parts) != 0) return doserr::PathNotFound;
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return doserr::PathNotFound;
    cwd_ = parts;
    return 0;
}

std::string DosFiles::currentDirectory() const {
    std::string s;
    for (const std::string& p : cwd_) {
        if (!s.empty()) s += '\\';
        s += upper(p);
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
    split(upper(name), nb, ne);
    split(upper(pattern), pb, pe);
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
    fs::path dir;
    if (uint16_t e = resolve(dirPart.empty() ? "." : dirPart, true, dir))
        return e == doserr::FileNotFound ? doserr::PathNotFound : e;
    if (filePart.empty()) filePart = "*.*";
    Search s;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(dir, ec)) entries.push_back(entry);
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        std::string dosName = dosNameOf(entry.path().filename().string());
        if (dosName.empty() || !matchesPattern(dosName, filePart)) continue;
        FoundFile f;
        f.dosName = dosName;
        bool isDir = entry.is_directory(ec);
        if (isDir && !(attributes & 0x10)) continue;
        f.attributes = isDir ? 0x10 : 0x20;
        f.size = isDir ? 0 : uint32_t(entry.file_size(ec));
        dosTimestamp(entry.path(), f.time, f.date);
        s.results.push_back(f);
    }
    searches_[search] = std::move(s);
    return findNext(search, found);
}

uint16_t DosFiles::findNext(uint32_t search, FoundFile& found) {
    auto it = searches_.find(search);
    // An unknown slot and a used-up list give the same answer, and found is left unchanged.
    if (it == searches_.end() || it->second.next >= it->second.results.size())
        return doserr::NoMoreFiles;
    found = it->second.results[it->second.next++];
    return 0;
}

} // namespace dosrun
