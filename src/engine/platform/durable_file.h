// Whole-file reads and crash-safe whole-file replacement of the player's files.
//
// A replacement never touches the target until the new bytes are safely on disk:
// they go to a temporary file beside the target ("NAME.tmp-XXXXXX"), which is
// flushed, renamed over the target, and the folder flushed after the rename. A
// failure at any step removes the temporary file and leaves the old target whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class ReadFileResult {
    kRead,        // the whole file is in the buffer
    kCannotOpen,  // missing, not a regular file, or not readable
    kShortRead,   // opened, but its bytes could not all be read (or it is over 2 GiB)
};

// Reads the regular file at `path` whole into `bytes` (replacing its contents).
ReadFileResult readWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

// True when a file could be written at `path`: its folder exists and `path` is
// not itself a folder. A cheap early check; only `replaceFileDurably` can tell
// for certain.
bool canWriteFileAt(const std::string& path);

// Replaces (or creates) the file at `path` with `size` bytes at `data`, as the
// paragraph above describes. False when anything failed; the old file, if any,
// is then unchanged and no temporary file remains.
bool replaceFileDurably(const std::string& path, const void* data, size_t size);

// Faults that tests inject into the next replacements, to see that an interrupted
// write leaves the old file whole. kNone in normal running.
enum class DurableWriteFault {
    kNone,
    kDiskFull,     // the temporary file's writes stop half-way with "no space"
    kSyncFails,    // flushing the temporary file fails
    kRenameFails,  // the rename over the target fails
};
void setDurableWriteFaultForTesting(DurableWriteFault fault);

}  // namespace platform
