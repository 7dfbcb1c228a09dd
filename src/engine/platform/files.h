// The operating-system calls behind the plain-directory archive: what the system
// knows about a file, and finding a file whose name differs only in letter case.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct FileStatus {
    bool isFolder = false;
    bool isRegular = false;        // a plain file: no folder, device, pipe or socket
    int64_t size = 0;              // bytes; 0 for a folder
    int64_t modificationTime = 0;  // seconds since 1970
};

// Asks the system about `path` (following links). False when nothing is there.
bool fileStatus(const std::string& path, FileStatus* status);

// The name under which `path` exists: `path` itself when it exists as written,
// otherwise the path whose components equal those of `path` without regard to
// ASCII letter case (content written on a case-blind system may not match the
// disk). Where several names of a folder match, the smallest in byte order is
// taken, so the answer does not depend on the order of the folder. "" when no
// such path exists.
std::string findPathIgnoringCase(const std::string& path);

}  // namespace platform
