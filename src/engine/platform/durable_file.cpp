// Whole-file reads and crash-safe replacement with POSIX calls.
#include "engine/platform/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

std::atomic<DurableWriteFault> injectedFault{DurableWriteFault::kNone};

bool faultIs(DurableWriteFault fault) { return injectedFault.load() == fault; }

// The folder that holds `path`: "." for a bare name, "/" for a file at the root.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    if (faultIs(DurableWriteFault::kDiskFull)) {
        size /= 2;  // half of it fits, then the disk is full
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    if (faultIs(DurableWriteFault::kDiskFull)) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

bool syncFile(int fd) {
    if (faultIs(DurableWriteFault::kSyncFails)) {
        errno = EIO;
        return false;
    }
    return fsync(fd) == 0;
}

// The new file keeps the permissions of the file it replaces.
void copyMode(int fd, const std::string& target) {
    struct stat info {};
    const mode_t mode = stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    fchmod(fd, mode);
}

// Writes, flushes and closes the temporary file; false on any failure.
bool fillTemporary(int fd, const std::string& target, const void* data, size_t size) {
    copyMode(fd, target);
    bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size) && syncFile(fd);
    if (close(fd) != 0) ok = false;
    return ok;
}

// The rename is already done: the target is whole either way, so a folder that
// cannot be flushed (some file systems refuse) is no failure.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool renameOver(const std::string& from, const std::string& to) {
    if (faultIs(DurableWriteFault::kRenameFails)) {
        errno = EIO;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

ReadFileResult readWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReadFileResult::kCannotOpen;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return ReadFileResult::kCannotOpen;
    }
    if (info.st_size < 0 || info.st_size > INT32_MAX) {
        close(fd);
        return ReadFileResult::kShortRead;
    }
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    if (done < bytes->size()) {
        bytes->clear();
        return ReadFileResult::kShortRead;
    }
    return ReadFileResult::kRead;
}

bool canWriteFileAt(const std::string& path) {
    return !path.empty() && path.back() != '/' && isFolder(folderOf(path)) && !isFolder(path);
}

bool replaceFileDurably(const std::string& path, const void* data, size_t size) {
    if (!canWriteFileAt(path)) return false;
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    if (!fillTemporary(fd, path, data, size) || !renameOver(temporary, path)) {
        unlink(temporary.c_str());
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

void setDurableWriteFaultForTesting(DurableWriteFault fault) { injectedFault.store(fault); }

}  // namespace platform
