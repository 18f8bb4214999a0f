#pragma once
// Opening names below one host folder without ever leaving it: no symbolic link, no "..",
// no absolute name may lead outside, whatever the links in the folder point at.

#include <string>
#include <sys/types.h>
#include <vector>

namespace quill::dosrun {

// Opens `parts` (host names below the folder `rootFd`, none of them "." or "..") with
// open(2) `flags`. Where the kernel can, links are followed as long as they stay below the
// folder; otherwise no link is followed at all. Returns a descriptor, or -1 with errno set
// (EXDEV or ELOOP for a name that would leave the folder).
int openBelow(int rootFd, const std::vector<std::string>& parts, int flags, mode_t mode = 0);

// The folder holding the last of `parts`, opened as a path descriptor, for the *at calls
// that act on a name itself (unlink, rename, mkdir). -1 with errno on failure.
int openParentBelow(int rootFd, const std::vector<std::string>& parts);

// The names in the folder `parts` below `rootFd` ("." and ".." left out), or false.
bool listBelow(int rootFd, const std::vector<std::string>& parts, std::vector<std::string>& names);

// Tests turn the kernel's own confined lookup off to check the walk that replaces it.
void useKernelConfinement(bool on);

} // namespace quill::dosrun
