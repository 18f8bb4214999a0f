#pragma once
// Drive C: of the running program: its folder on the host. DOS names are matched to
// the host's files without regard to case, and no path leads outside the folder.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dosrun {

// DOS error codes used by the file services.
namespace doserr {
constexpr uint16_t InvalidFunction = 1, FileNotFound = 2, PathNotFound = 3, TooManyOpen = 4;
constexpr uint16_t AccessDenied = 5, InvalidHandle = 6, NotEnoughMemory = 8, InvalidBlock = 9;
constexpr uint16_t InvalidAccess = 12, InvalidDrive = 15, CurrentDirectory = 16;
constexpr uint16_t NoMoreFiles = 18;
} // namespace doserr

struct FoundFile {
    std::string dosName; // 8.3 name in capitals
    uint8_t attributes = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
};

class DosFiles {
public:
    static constexpr uint16_t kFirstFileHandle = 5;
    static constexpr uint16_t kHandleLimit = 20;

    explicit DosFiles(const std::filesystem::path& root);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // Maps a DOS path to a host path. With `mustExist` false the last component may
    // be missing (for creating). Returns 0 or a DOS error code.
    uint16_t resolve(const std::string& dosPath, bool mustExist, std::filesystem::path& out,
                     std::vector<std::string>* components = nullptr) const;

    uint16_t create(const std::string& name, uint16_t& handle);
    uint16_t open(const std::string& name, uint8_t mode, uint16_t& handle);
    uint16_t close(uint16_t handle);
    uint16_t read(uint16_t handle, uint8_t* buffer, uint32_t count, uint32_t& done);
    uint16_t write(uint16_t handle, const uint8_t* buffer, uint32_t count, uint32_t& done);
    uint16_t seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position);
    uint16_t duplicate(uint16_t handle, uint16_t& copy);
    uint16_t remove(const std::string& name);
    uint16_t rename(const std::string& from, const std::string& to);
    uint16_t getAttributes(const std::string& name, uint16_t& attributes);
    uint16_t fileTime(uint16_t handle, uint16_t& time, uint16_t& date);
    uint16_t setFileTime(uint16_t handle, uint16_t time, uint16_t date);
    uint16_t makeDirectory(const std::string& name);
    uint16_t removeDirectory(const std::string& name);
    uint16_t changeDirectory(const std::string& name);
    // The current directory without drive and leading backslash, e.g. "SUB\DIR".
    std::string currentDirectory() const;
    bool isOpen(uint16_t handle) const { return files_.count(handle) != 0; }

    // Find first/next: `search` is the caller's search slot (its DTA address).
    uint16_t findFirst(uint32_t search, const std::string& pattern, uint8_t attributes,
                       FoundFile& found);
    uint16_t findNext(uint32_t search, FoundFile& found);

    // Matches an 8.3 name against a DOS wildcard pattern (* and ?).
    static bool matchesPattern(const std::string& name, const std::string& pattern);

private:
    struct Search {
        std::vector<FoundFile> results;
        size_t next = 0;
    };

    std::filesystem::path root_;
    std::vector<std::string> cwd_; // host names below the root
    std::map<uint16_t, std::FILE*> files_;
    std::map<uint32_t, Search> searches_;
};

} // namespace dosrun
