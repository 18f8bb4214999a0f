#pragma once
// Writing a whole file so that a failure never costs the user the file: either the
// complete new bytes are on disk, or the old file is as it was, and every failing write,
// flush, sync and close is reported.
//
// Where replacing the file keeps what it is (a regular file of the saver's own owner and
// group, or one the saver can give them back to, with one link), the bytes go to a new
// file beside it that is synced and renamed over it. Otherwise (a file of another user,
// hard links, a folder the saver cannot write) the file is written in place: a synced
// full copy of the new bytes goes beside it or into the user's cache folder first, so
// that a crash in the middle leaves the text recoverable, and is removed afterwards; a
// failing in-place write puts the old bytes back.

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

struct FileSaveResult {
    bool ok = false;
    int error = 0;    // errno of the failing step
    std::string step; // what failed, for the message: "写入", "同步", …
    bool inPlace = false;
    bool fileKept = true; // false: an in-place write failed and the old bytes could not
                          // be put back; `copy` then holds the new text
    std::string copy;
};

// Through a symbolic link (also one whose file does not exist yet) the file it names is
// written, and the link stays.
FileSaveResult SaveFileBytes(const std::string& path, const std::string& bytes);

// What a file is on disk, to tell whether another program wrote it since it was read or
// saved: which file (device and inode), its size and modification time. `exists` is false
// when there is no such file.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOfFile(const std::string& path);

// The calls the save makes to the disk, replaceable by tests that need a disk to fail.
struct FileSaveIo {
    ssize_t (*write)(int fd, const void* data, size_t size, off_t offset);
    int (*fsync)(int fd);
};
FileSaveIo& TheFileSaveIo();

// Where copies of files written in place wait until the write is done.
std::string FileSaveCacheFolder();

// Files an unfinished save of `path` left behind (a crash or a power cut in the middle):
// new text beside the file or in the cache folder, oldest first.
std::vector<std::string> FindSaveLeftovers(const std::string& path);
