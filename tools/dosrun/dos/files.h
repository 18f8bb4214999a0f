#pragma once
// Drive C: of the running program: its folder on the host. DOS names are matched to
// the host's files without regard to case, and no path leads outside the folder: every
// name is opened below the folder's own descriptor, so a link cannot lead out either.
// The device names (CON, NUL, PRN, AUX, COM1-4, LPT1-3, with any extension, in any
// folder) open devices, never host files.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quill::dosrun {

// DOS error codes used by the file services.
namespace doserr {
constexpr uint16_t InvalidFunction = 1, FileNotFound = 2, PathNotFound = 3, TooManyOpen = 4;
constexpr uint16_t AccessDenied = 5, InvalidHandle = 6, NotEnoughMemory = 8, InvalidBlock = 9;
constexpr uint16_t InvalidAccess = 12, InvalidDrive = 15, CurrentDirectory = 16;
constexpr uint16_t NoMoreFiles = 18;
} // namespace doserr

// What a handle opened by name stands for.
enum class Device { None, Console, Null, Printer, Aux };

// The device a DOS name stands for (its last component, extension ignored), or None.
Device deviceNamed(const std::string& dosPath);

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
    // Makes `target` a second handle for `handle`'s file, closing what `target` was
    // (AH=46h). A device handle below 5 given as `handle` puts `target` back to its device.
    uint16_t duplicateTo(uint16_t handle, uint16_t target);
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
    std::vector<uint16_t> openHandles() const {
        std::vector<uint16_t> handles;
        for (const auto& entry : files_) handles.push_back(entry.first);
        return handles;
    }
    // A file handle whose position is at (or past) the end of its file.
    bool atEnd(uint16_t handle) const;
    // The device an open handle stands for; None for files and unknown handles.
    Device deviceOf(uint16_t handle) const;

    // Find first/next: `search` is the caller's search slot (its DTA address).
    uint16_t findFirst(uint32_t search, const std::string& pattern, uint8_t attributes,
                       FoundFile& found);
    uint16_t findNext(uint32_t search, FoundFile& found);

    // Matches an 8.3 name against a DOS wildcard pattern (* and ?).
    static bool matchesPattern(const std::string& name, const std::string& pattern);

private:
    struct OpenHandle {
        std::FILE* file = nullptr; // null for a device
        Device device = Device::None;
        uint8_t access = 2; // 0 read only, 1 write only, 2 both
    };
    struct Search {
        std::vector<FoundFile> results;
        size_t next = 0;
    };

    // The host names below the root that a DOS path stands for. Unless `nameItself` (for
    // deleting or renaming a link, which never reaches what it names), an existing name
    // must be reachable without leaving the folder.
    uint16_t resolveParts(const std::string& dosPath, bool mustExist,
                          std::vector<std::string>& parts, bool nameItself = false) const;
    uint16_t freeHandle(uint16_t& handle) const;
    uint16_t openDevice(Device device, uint16_t& handle);
    std::FILE* fileOf(uint16_t handle) const;

    std::filesystem::path root_;
    int rootFd_ = -1;
    std::vector<std::string> cwd_; // host names below the root
    std::map<uint16_t, OpenHandle> files_;
    std::map<uint32_t, Search> searches_;
};

} // namespace quill::dosrun
