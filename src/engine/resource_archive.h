// The virtual file system: the plain-directory archive, mounted tar and zip archives,
// and the four operations the rest of the program reads content through.
// The search orders are explained at the top of resource_archive.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Status codes of the file system.
enum KResourceStatus : int32_t {
    K_RESOURCE_OK = 0,
    K_RESOURCE_NOT_SUPPORTED = 1000,
    K_RESOURCE_READ_ERROR = 1002,
    K_RESOURCE_NOT_FOUND = 1003,
    K_RESOURCE_ARCHIVE_MISSING = 1004,
};

enum KSeekOrigin : int32_t {
    K_SEEK_SET = 0,
    K_SEEK_CUR = 1,
    K_SEEK_END = 2,
};

// What `getResourceInfo` reports about a file.
struct KResourceInfo {
    bool isFolder = false;
    bool fromArchive = false;
    int64_t modificationTime = 0;  // seconds since 1970
    uint32_t size = 0;
};

// A whole file read into memory. `data[size]` exists and is 0, so text can be used
// in place. The buffer belongs to this object.
struct KResourceBuffer {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;

    const char* text() const { return reinterpret_cast<const char*>(data.get()); }
};

// Intrusive list links: an object of a derived class sits in at most one list.
class KObjectListable {
public:
    virtual ~KObjectListable() = default;
    KObjectListable* previousListable = nullptr;
    KObjectListable* nextListable = nullptr;
};

// An open file of the file system. Positions are signed 32-bit and may be moved
// outside the file; what a read there does depends on the source.
class KResourceFile : public KObjectListable {
public:
    virtual int32_t seek(KSeekOrigin origin, int32_t offset) = 0;
    virtual int32_t tell(int32_t* position) = 0;
    // Reads `length` bytes; returns K_RESOURCE_OK only when all of them were read.
    virtual int32_t read(void* buffer, uint32_t length) = 0;
};

// Called for each entry of a folder listing; return false to stop.
using KArchiveEntryCallback = bool (*)(const char* name, bool isFolder, void* userData);

// A source of files: the real file system, a tar archive or a zip archive.
class KResourceArchive : public KObjectListable {
public:
    virtual int32_t open(const char* path, int32_t reserved, const char* password) = 0;
    // Lists the direct children of `folder`; returns false when the callback stopped.
    virtual bool listEntries(const char* folder, KArchiveEntryCallback callback,
                             void* userData) = 0;
    virtual bool getInfo(const char* path, KResourceInfo* info) = 0;
    virtual std::unique_ptr<KResourceFile> openFile(const char* path) = 0;
    virtual bool loadFile(const char* path, KResourceBuffer* out) = 0;
    // Every entry in archive order (full names; folders flagged), until the callback
    // returns false. The plain-directory archive has none.
    virtual void visitEntries(KArchiveEntryCallback callback, void* userData) = 0;
};

// Mounts the archive at `path`: as a zip archive (entries decrypted with `password`
// when it is not empty), or else as a tar archive. Returns K_RESOURCE_OK or
// K_RESOURCE_ARCHIVE_MISSING.
int32_t mountArchive(const char* path, const char* password);

// The most recently mounted archive, or null.
KResourceArchive* lastMountedArchive();

// Information about a file: mounted archives in mount order, then the file system.
bool getResourceInfo(const char* path, KResourceInfo* info);
// True when the archives or the file system have a file (not a folder) at `path`.
bool resourceFileExists(const char* path);
// A whole file: mounted archives in mount order, then the file system.
bool loadResource(const char* path, KResourceBuffer* out);
// A stream: the file system first, then the mounted archives in mount order.
// An open file already in `file` is closed first. Returns K_RESOURCE_OK or
// K_RESOURCE_NOT_FOUND.
int32_t openResource(std::unique_ptr<KResourceFile>* file, const char* path);

// Creates the plain-directory archive (start-up); a second call does nothing.
void createDirectArchive();
// Destroys every mounted archive and the plain-directory archive.
void unmountAll();

// Whether `path` stays inside the game folder and its archives: relative, with no
// ".." component, no drive and no leading separator or ":". Paths that content
// names (scene folders, included scripts) must pass; a path the user types at a
// tool may go anywhere and is not checked.
bool isContentPath(std::string_view path);

// Logs every open and every failed open when set.
void setResourceVerbose(bool verbose);
