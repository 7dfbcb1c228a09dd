// The plain-directory archive: files of the real file system, found by their
// exact name or, failing that, by a name that differs only in letter case.
#include <climits>
#include <new>

#include "engine/ksystem.h"
#include "engine/platform/files.h"
#include "engine/resource_archive_internal.h"

namespace {

// Stream buffer of whole-file reads.
constexpr size_t kLoadBufferSize = 64 * 1024;

// The regular file `path` names, or "" when there is none. Devices and pipes
// are no content: reading one could block or never end.
std::string existingFile(const char* path) {
    const std::string found = platform::findPathIgnoringCase(path ? path : "");
    platform::FileStatus status;
    if (found.empty() || !platform::fileStatus(found, &status) || !status.isRegular) return {};
    return found;
}

// The length of an open file, leaving it at its start; -1 when unknown.
long fileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return length;
}

}  // namespace

int32_t KResourceArchiveDirect::open(const char*, int32_t, const char*) {
    return K_RESOURCE_NOT_SUPPORTED;
}

bool KResourceArchiveDirect::listEntries(const char*, KArchiveEntryCallback, void*) { return true; }

void KResourceArchiveDirect::visitEntries(KArchiveEntryCallback, void*) {}

bool KResourceArchiveDirect::getInfo(const char* path, KResourceInfo* info) {
    const std::string found = platform::findPathIgnoringCase(path ? path : "");
    platform::FileStatus status;
    if (found.empty() || !platform::fileStatus(found, &status)) return false;
    info->isFolder = status.isFolder;
    info->fromArchive = false;
    info->modificationTime = status.modificationTime;
    info->size = status.size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(status.size);
    return true;
}

std::unique_ptr<KResourceFile> KResourceArchiveDirect::openFile(const char* path) {
    const std::string found = existingFile(path);
    if (found.empty()) return nullptr;
    std::FILE* file = KSystem::openLocalFile(found.c_str(), "rb");
    if (!file) return nullptr;
    return std::make_unique<KResourceFileDirect>(file);
}

bool KResourceArchiveDirect::loadFile(const char* path, KResourceBuffer* out) {
    const std::string found = existingFile(path);
    if (found.empty()) return false;
    std::FILE* file = KSystem::openLocalFile(found.c_str(), "rb");
    if (!file) return false;
    std::setvbuf(file, nullptr, _IOFBF, kLoadBufferSize);
    const long length = fileLength(file);
    bool loaded = false;
    if (length >= 0 && length < INT32_MAX) {
        const auto size = static_cast<size_t>(length);
        std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size + 1]);
        if (data && std::fread(data.get(), 1, size, file) == size) {
            data[size] = 0;
            out->data = std::move(data);
            out->size = static_cast<uint32_t>(size);
            loaded = true;
        }
    }
    std::fclose(file);
    return loaded;
}

// ---- Open files ----

KResourceFileDirect::~KResourceFileDirect() { std::fclose(file_); }

int32_t KResourceFileDirect::seek(KSeekOrigin origin, int32_t offset) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < K_SEEK_SET || origin > K_SEEK_END) return K_RESOURCE_READ_ERROR;
    return std::fseek(file_, offset, kWhence[origin]) == 0 ? K_RESOURCE_OK : K_RESOURCE_READ_ERROR;
}

int32_t KResourceFileDirect::tell(int32_t* position) {
    const long where = std::ftell(file_);
    if (where < 0 || where > INT32_MAX) return K_RESOURCE_READ_ERROR;
    *position = static_cast<int32_t>(where);
    return K_RESOURCE_OK;
}

int32_t KResourceFileDirect::read(void* buffer, uint32_t length) {
    if (length == 0) return K_RESOURCE_OK;
    return std::fread(buffer, 1, length, file_) == length ? K_RESOURCE_OK : K_RESOURCE_READ_ERROR;
}
