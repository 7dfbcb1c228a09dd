// Fuzz entry for the content-archive readers: the input is mounted as data.pak is
// (zip first, then tar) and every entry is read whole and as a stream.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "fuzz_support.h"

namespace {

// Counts the entries visited for one mounted archive; both walks share one counter, so a single
// cap covers them together.
struct Visit {
    int entries = 0;
};

bool readEntry(const char* name, bool isFolder, void* user) {
    auto* visit = static_cast<Visit*>(user);
    // Past 64 entries the callback returns false, which ends the walk. The count is not reset
    // between walks, so once the cap is hit, the second walk stops at its first entry.
    if (++visit->entries > 64) return false;
    KResourceInfo info;
    getResourceInfo(name, &info);
    KResourceBuffer whole;
    loadResource(name, &whole);
    std::unique_ptr<KResourceFile> file;
    if (openResource(&file, name) == K_RESOURCE_OK) {
        uint8_t buffer[64];
        file->read(buffer, sizeof(buffer));
        // Seeking near the end and before the start, then reading more than remains, exercises the
        // entry's position checks.
        file->seek(K_SEEK_END, -8);
        file->read(buffer, 16);
        file->seek(K_SEEK_SET, -4);
        file->read(buffer, 8);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startFuzzServices();
    // One file per process, named by its id and rewritten for every input.
    static const std::string path = "/tmp/lumindra-fuzz-" + std::to_string(getpid()) + ".pak";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    createDirectArchive();
    if (mountArchive(path.c_str(), "password") == K_RESOURCE_OK) {
        Visit visit;
        lastMountedArchive()->visitEntries(readEntry, &visit);
        lastMountedArchive()->listEntries("", readEntry, &visit);
    }
    unmountAll();
    KSystem::clearLogCapture();
    return 0;
}
