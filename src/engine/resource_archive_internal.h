// Private to the file system: the three sources and their open files, and what
// the tar and zip readers share (ASCII case folding, the lookup index, listings).
//
// An archive keeps its entries in a vector in archive order. Lookups go through an
// index from a folded key to the first entry with that key, and to the first such
// entry that is not a folder; the key is built so that two names share it exactly
// when the archive's own comparison calls them equal. The index therefore gives the
// same answer as a scan of the vector from the front, only faster.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/resource_archive.h"

namespace archive {

// Longest path looked up, and longest entry name kept, in bytes.
inline constexpr size_t kMaxName = 259;
// Longest archive password kept.
inline constexpr size_t kMaxPassword = 255;

// ASCII letter case folding; other bytes stay as they are.
inline char foldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string foldedCopy(std::string_view text);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

// Folded name → first entry, and first entry that is not a folder.
class EntryIndex {
public:
    void clear() { slots_.clear(); }
    // Entries must be added in archive order.
    void add(std::string key, uint32_t entry, bool isFolder);
    // The entry number, or -1.
    int64_t find(const std::string& key, bool filesOnly) const;

private:
    struct Slot {
        int64_t first = -1;
        int64_t firstFile = -1;
    };
    std::unordered_map<std::string, Slot> slots_;
};

// Moves `position` for `seek` of a tar or zip file of `size` bytes. Positions may
// leave the entry; only a result outside the signed 32-bit range is refused (1002).
int32_t movePosition(int32_t* position, KSeekOrigin origin, int32_t offset, int64_t size);

// A signed 32-bit position moved by `length` bytes, held at the largest position.
int32_t advancePosition(int32_t position, int64_t length);

// When `name` lies below `folder` (compared without regard to case, at a "/"
// boundary unless the folder is empty or ends in "/"), and what follows it, after
// its leading "/", is one name with at most a final "/": that rest.
bool childName(std::string_view name, std::string_view folder, std::string_view* rest);

// Calls `callback` with each direct child of `folder` among `entries` (full names
// in archive order) and its folder flag. Returns false when the callback stopped.
template <class Entry>
bool listChildren(const std::vector<Entry>& entries, const char* folder,
                  KArchiveEntryCallback callback, void* userData) {
    const std::string_view prefix = folder ? folder : "";
    for (const Entry& entry : entries) {
        std::string_view rest;
        if (!childName(entry.name, prefix, &rest)) continue;
        const std::string child(rest);
        if (!callback(child.c_str(), entry.isFolder, userData)) return false;
    }
    return true;
}

}  // namespace archive

// ---- The plain-directory archive: the real file system ----

class KResourceArchiveDirect : public KResourceArchive {
public:
    // Never mounted: 1000.
    int32_t open(const char* path, int32_t reserved, const char* password) override;
    bool listEntries(const char* folder, KArchiveEntryCallback callback, void* userData) override;
    bool getInfo(const char* path, KResourceInfo* info) override;
    std::unique_ptr<KResourceFile> openFile(const char* path) override;
    bool loadFile(const char* path, KResourceBuffer* out) override;
    void visitEntries(KArchiveEntryCallback callback, void* userData) override;
};

// An open file of the file system; owns its stream.
class KResourceFileDirect : public KResourceFile {
public:
    explicit KResourceFileDirect(std::FILE* file) : file_(file) {}
    ~KResourceFileDirect() override;
    int32_t seek(KSeekOrigin origin, int32_t offset) override;
    int32_t tell(int32_t* position) override;
    int32_t read(void* buffer, uint32_t length) override;

private:
    std::FILE* file_;
};

// ---- Tar archives ----

struct KTarEntry {
    std::string name;        // full path inside the archive, at most 259 bytes
    int64_t dataOffset = 0;  // header offset + 512; 0 for a folder
    int32_t size = 0;        // never negative; 0 for a folder
    int64_t modificationTime = 0;
    bool isFolder = false;
};

// A tar archive. The file stays open while the archive is mounted; open files of
// the archive share the handle (and keep it open until the last of them closes).
class KResourceArchiveTar : public KResourceArchive {
public:
    // 0, or 1003 when the file cannot be opened or is not a tar archive.
    int32_t open(const char* path, int32_t reserved, const char* password) override;
    bool listEntries(const char* folder, KArchiveEntryCallback callback, void* userData) override;
    bool getInfo(const char* path, KResourceInfo* info) override;
    std::unique_ptr<KResourceFile> openFile(const char* path) override;
    bool loadFile(const char* path, KResourceBuffer* out) override;
    void visitEntries(KArchiveEntryCallback callback, void* userData) override;

    // The lookup key of a tar name or path: names are equal when their first 256
    // bytes are, without regard to case.
    static std::string lookupKey(std::string_view name);

private:
    void close();
    bool readHeaders(const char* path);
    void addEntry(const uint8_t* header, int64_t headerOffset, int32_t size, std::string name);
    const KTarEntry* find(const char* path, bool filesOnly) const;

    std::shared_ptr<std::FILE> file_;
    int64_t fileLength_ = 0;
    std::vector<KTarEntry> entries_;
    archive::EntryIndex index_;
};

// An entry of a tar archive read through the archive's shared handle.
class KResourceFileTar : public KResourceFile {
public:
    KResourceFileTar(std::shared_ptr<std::FILE> file, int64_t dataOffset, int32_t size)
        : file_(std::move(file)), dataOffset_(dataOffset), size_(size) {}
    int32_t seek(KSeekOrigin origin, int32_t offset) override;
    int32_t tell(int32_t* position) override;
    // Copies what the entry holds from the position on, moves the position by the
    // full length, and returns 0 only when all of it was there. A read at a
    // negative position fails without reading.
    int32_t read(void* buffer, uint32_t length) override;

private:
    std::shared_ptr<std::FILE> file_;
    int64_t dataOffset_;
    int32_t size_;
    int32_t position_ = 0;
};

// ---- Zip archives ----

struct KZipEntry {
    std::string name;                // full path inside the archive, cut to 259 bytes
    int64_t nameLength = 0;          // length of the full name in the central directory
    bool isFolder = false;           // the name ends with "/"
    bool isEncrypted = false;        // traditional PKWARE encryption
    bool hasDataDescriptor = false;  // sizes and CRC follow the data
    int method = 0;                  // 0 stored, 8 deflated
    uint32_t crc = 0;
    uint32_t dosDateTime = 0;  // DOS date (high half) and time (low half)
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t directoryOffset = 0;  // position in the central directory
    uint64_t entryNumber = 0;      // and the entry's number, to go back without a search
};

// A zip archive, read with minizip; entries with the traditional encryption are
// decrypted with the archive's password. The reader's handle stays open while the
// archive is mounted; open files own a copy of their data.
class KResourceArchiveZip : public KResourceArchive {
public:
    ~KResourceArchiveZip() override;
    // 0, or 1004 when the file cannot be opened as a zip archive or its central
    // directory cannot be read to its end (logged as a damaged archive).
    int32_t open(const char* path, int32_t reserved, const char* password) override;
    bool listEntries(const char* folder, KArchiveEntryCallback callback, void* userData) override;
    bool getInfo(const char* path, KResourceInfo* info) override;
    std::unique_ptr<KResourceFile> openFile(const char* path) override;
    bool loadFile(const char* path, KResourceBuffer* out) override;
    void visitEntries(KArchiveEntryCallback callback, void* userData) override;

    // DOS date and time (local time) as seconds since 1970.
    static int64_t dosTimeToSeconds(uint32_t dosDateTime);

private:
    void close();
    // False when the walk ends on a reader error before the declared last entry.
    bool readDirectory(const char* path, uint64_t declared);
    void addEntry(KZipEntry entry, bool isPlainName);
    const KZipEntry* find(const char* path, bool filesOnly) const;
    // Whether the sizes the entry claims fit what this archive's bytes can hold;
    // logs the entry as damaged when not.
    bool claimsFit(const KZipEntry& entry) const;
    // The entry's data, decrypted and inflated, followed by `extra` zero bytes; null
    // when it cannot be read completely and intact.
    std::unique_ptr<uint8_t[]> extract(const KZipEntry& entry, uint32_t extra);

    void* zip_ = nullptr;  // minizip's unzFile
    std::string path_;
    int64_t fileSize_ = 0;  // bytes of the archive file
    std::string password_;
    std::vector<KZipEntry> entries_;
    archive::EntryIndex index_;
};

// A zip entry decompressed into memory. Reads outside the entry give zeros.
class KResourceFileZip : public KResourceFile {
public:
    KResourceFileZip(std::unique_ptr<uint8_t[]> data, uint32_t size)
        : data_(std::move(data)), size_(size) {}
    int32_t seek(KSeekOrigin origin, int32_t offset) override;
    int32_t tell(int32_t* position) override;
    int32_t read(void* buffer, uint32_t length) override;

private:
    std::unique_ptr<uint8_t[]> data_;
    uint32_t size_;
    int32_t position_ = 0;
};
