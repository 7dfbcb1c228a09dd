// The operating-system calls behind KSystem: clock, sleeping, local time, the
// executable's folder, the user's folders, folder listing and starting programs.
// This and the other files of this folder are the only code that calls POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Nanoseconds of the monotonic clock (arbitrary origin).
int64_t monotonicNanoseconds();
void sleepMilliseconds(int ms);
void sleepNanoseconds(int64_t ns);
void yieldThread();

struct LocalTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};
LocalTime localTimeNow();

// What the system says of itself: kernel name and release, and the distribution's
// pretty name ("" when unknown).
struct SystemIdentity {
    std::string kernelName;
    std::string kernelRelease;
    std::string distribution;
};
SystemIdentity systemIdentity();

// The affinity mask of the calling thread over the first 32 processors (0 if unknown).
uint32_t threadCpuMask();

// Full path of the running executable ("" when unknown).
std::string executablePath();
bool changeDirectory(const std::string& path);
std::string currentDirectory();

// The value of an environment variable of the platform's conventions (XDG, HOME),
// or "" when unset.
std::string environment(const char* name);
// The user's home folder ("" when unknown).
std::string homeFolder();

bool createFolder(const std::string& path);
bool folderExists(const std::string& path);
bool pathExists(const std::string& path);

struct DirectoryEntry {
    std::string name;
    bool isFolder = false;
};
// Entries of a folder in the order the system returns them, "." and ".." included.
// False when the folder cannot be opened.
bool readDirectory(const std::string& folder, std::vector<DirectoryEntry>* entries);

// Starts `argv[0]` found on PATH with the given arguments, detached from this
// process (no shell, no waiting for it to finish). False when it could not start.
bool spawnDetached(const std::vector<std::string>& argv);

// Makes an interrupt or termination request (Ctrl+C, SIGTERM) end the game's loop
// instead of the process; `quitSignalled` tells whether one came.
void installQuitSignalHandlers();
bool quitSignalled();

// True when standard error is a terminal.
bool stderrIsTerminal();

// The size of a large memory page: large blocks are whole multiples of it.
inline constexpr size_t kLargePageBytes = size_t{2} << 20;
// A zero-filled block of `bytes` (rounded up to kLargePageBytes) for a table that
// grows to millions of records, aligned and advised for the system's large pages
// where it has them, so that filling it costs one page fault per 2 MiB instead
// of one per 4 KiB. Null when no memory is left. Free it with freeLargeBlock and
// the same size.
void* allocateLargeBlock(size_t bytes);
void freeLargeBlock(void* block, size_t bytes);

}  // namespace platform
