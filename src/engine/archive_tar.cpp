// Tar archives: the header walk that lists the entries, and reads of entry data
// through the archive's one file handle.
//
// A tar file is a run of 512-byte blocks. Each entry is a header block followed
// by its data, padded to a whole block. Two zero blocks in a row end the archive
// (one zero block followed by the end of the file ends it as well). The header
// fields used here, by offset:
//
//     0  name, 100 bytes (only the first 99 are used)
//   124  size, 12 bytes of octal text
//   136  modification time, 12 bytes of octal text
//   148  header checksum, 8 bytes of octal text
//   156  type: 0 or "0" a file, "5" a folder; others are skipped
//   257  "ustar" and a zero byte in the POSIX format, whose
//   345  prefix, 155 bytes, goes before the name with a "/"
//
// A header named "././@LongLink" carries in its data the full name of the header
// that follows it. Every entry kept has a size of at least 0 and a data offset
// inside 64-bit range; reads still check both against the end of the file.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "engine/ksystem.h"
#include "engine/platform/files.h"
#include "engine/resource_archive_internal.h"

namespace {

constexpr int64_t kBlockSize = 512;
constexpr size_t kNameFieldUsed = 99;
constexpr size_t kPrefixField = 155;
// Bytes of a long name kept, and of a name compared by lookups.
constexpr size_t kLongNameKept = archive::kMaxName;
constexpr size_t kComparedLength = 256;

// Where the walk over the headers stands between blocks.
struct HeaderWalk {
    int64_t offset = 0;
    int emptyBlocks = 0;
    bool hasLongName = false;
    std::string longName;
};

bool readAt(std::FILE* file, int64_t offset, void* buffer, size_t length) {
    if (offset < 0 || offset > LONG_MAX ||
        std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        return false;
    }
    return std::fread(buffer, 1, length, file) == length;
}

bool isBlank(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Octal text in a field: leading blanks are skipped, a sign may follow, and the
// first byte that is not an octal digit (or the end of the field) ends it.
int64_t readOctal(const uint8_t* field, size_t width) {
    size_t i = 0;
    while (i < width && isBlank(field[i])) ++i;
    const bool negative = i < width && field[i] == '-';
    if (i < width && (field[i] == '-' || field[i] == '+')) ++i;
    int64_t value = 0;  // at most 12 digits: no overflow
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        value = value * 8 + (field[i] - '0');
    }
    return negative ? -value : value;
}

int32_t toInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The text of a field up to its first zero byte.
std::string fieldText(const uint8_t* field, size_t width) {
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, width));
}

bool isAllZero(const uint8_t* block) {
    return std::all_of(block, block + kBlockSize, [](uint8_t b) { return b == 0; });
}

// The stored checksum is the sum of the header's bytes with the checksum field
// read as blanks. Some writers summed signed bytes; both sums are accepted.
bool checksumMatches(const uint8_t* header) {
    const int64_t stored = readOctal(header + 148, 8);
    int64_t unsignedSum = 0;
    int64_t signedSum = 0;
    for (int i = 0; i < kBlockSize; ++i) {
        const uint8_t b = (i >= 148 && i < 156) ? ' ' : header[i];
        unsignedSum += b;
        signedSum += static_cast<int8_t>(b);
    }
    return stored == unsignedSum || stored == signedSum;
}

bool isKeptType(uint8_t type) { return type == 0 || type == '0' || type == '5'; }

std::string entryName(const uint8_t* header, const HeaderWalk& walk) {
    if (walk.hasLongName) return walk.longName;
    const std::string name = fieldText(header, kNameFieldUsed);
    if (std::memcmp(header + 257, "ustar", 6) == 0) {  // with its zero byte
        const std::string prefix = fieldText(header + 345, kPrefixField);
        if (!prefix.empty()) return prefix + "/" + name;
    }
    return name;
}

// The long name stored in the data after the header at `offset`; "" when it
// cannot be read in full.
std::string readLongName(std::FILE* file, int64_t offset, int32_t size) {
    const size_t length = std::min<size_t>(size, kLongNameKept);
    char bytes[kLongNameKept];
    if (!readAt(file, offset + kBlockSize, bytes, length)) return {};
    return std::string(bytes, strnlen(bytes, length));
}

int64_t roundUpToBlock(int32_t size) {
    return (static_cast<int64_t>(size) + kBlockSize - 1) / kBlockSize * kBlockSize;
}

}  // namespace

std::string KResourceArchiveTar::lookupKey(std::string_view name) {
    return archive::foldedCopy(name.substr(0, std::min(name.size(), kComparedLength)));
}

void KResourceArchiveTar::close() {
    file_.reset();
    fileLength_ = 0;
    entries_.clear();
    index_.clear();
}

int32_t KResourceArchiveTar::open(const char* path, int32_t, const char*) {
    close();
    platform::FileStatus status;
    if (!path || !platform::fileStatus(path, &status) || status.isFolder) {
        return K_RESOURCE_NOT_FOUND;
    }
    std::FILE* file = KSystem::openLocalFile(path, "rb");
    if (!file) return K_RESOURCE_NOT_FOUND;
    file_.reset(file, [](std::FILE* f) { std::fclose(f); });
    if (std::fseek(file, 0, SEEK_END) == 0) fileLength_ = std::ftell(file);
    if (!readHeaders(path)) {
        close();
        return K_RESOURCE_NOT_FOUND;
    }
    const auto count = static_cast<int32_t>(std::min<size_t>(entries_.size(), INT32_MAX));
    KSystem::logMessage("Resource: added archive '%s' with %d %s", path, count,
                        count == 1 ? "entry" : "entries");
    return K_RESOURCE_OK;
}

// Walks the headers from the start of the file. False when the file is not a tar
// archive: too short for one header, or a first header that is neither empty nor
// carries a valid checksum.
bool KResourceArchiveTar::readHeaders(const char* path) {
    if (fileLength_ < kBlockSize) return false;
    uint8_t header[kBlockSize];
    HeaderWalk walk;
    while (walk.offset < fileLength_) {
        if (!readAt(file_.get(), walk.offset, header, sizeof header)) return walk.offset > 0;
        const bool empty = isAllZero(header);
        if (walk.offset == 0 && !empty && !checksumMatches(header)) return false;
        walk.emptyBlocks = empty ? walk.emptyBlocks + 1 : 0;
        if (walk.emptyBlocks == 2) break;
        const int32_t size = toInt32(readOctal(header + 124, 12));
        if (size < 0) {
            KSystem::logMessage("Resource: archive '%s' seems to be invalid, WARNING", path);
            break;
        }
        if (!empty && fieldText(header, kNameFieldUsed) == "././@LongLink") {
            walk.longName = readLongName(file_.get(), walk.offset, size);
            walk.hasLongName = true;
        } else {
            if (!empty && isKeptType(header[156])) {
                addEntry(header, walk.offset, size, entryName(header, walk));
            }
            walk.hasLongName = false;
            walk.longName.clear();
        }
        walk.offset += kBlockSize + roundUpToBlock(size);
    }
    return true;
}

void KResourceArchiveTar::addEntry(const uint8_t* header, int64_t headerOffset, int32_t size,
                                   std::string name) {
    KTarEntry entry;
    entry.name = std::move(name);
    entry.isFolder = header[156] == '5';
    entry.modificationTime = readOctal(header + 136, 12);
    if (!entry.isFolder) {
        entry.dataOffset = headerOffset + kBlockSize;
        entry.size = size;
    }
    index_.add(lookupKey(entry.name), static_cast<uint32_t>(entries_.size()), entry.isFolder);
    entries_.push_back(std::move(entry));
}

const KTarEntry* KResourceArchiveTar::find(const char* path, bool filesOnly) const {
    const int64_t found = index_.find(lookupKey(path ? path : ""), filesOnly);
    return found < 0 ? nullptr : &entries_[found];
}

bool KResourceArchiveTar::getInfo(const char* path, KResourceInfo* info) {
    const KTarEntry* entry = find(path, false);
    if (!entry) return false;
    info->isFolder = entry->isFolder;
    info->fromArchive = true;
    info->modificationTime = entry->modificationTime;
    info->size = static_cast<uint32_t>(entry->size);
    return true;
}

bool KResourceArchiveTar::loadFile(const char* path, KResourceBuffer* out) {
    const KTarEntry* entry = find(path, true);
    if (!entry || !file_ || entry->dataOffset + entry->size > fileLength_) return false;
    const auto size = static_cast<size_t>(entry->size);
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size + 1]);
    if (!data || !readAt(file_.get(), entry->dataOffset, data.get(), size)) return false;
    data[size] = 0;
    out->data = std::move(data);
    out->size = static_cast<uint32_t>(size);
    return true;
}

std::unique_ptr<KResourceFile> KResourceArchiveTar::openFile(const char* path) {
    const KTarEntry* entry = find(path, true);
    if (!entry || !file_) return nullptr;
    return std::make_unique<KResourceFileTar>(file_, entry->dataOffset, entry->size);
}

bool KResourceArchiveTar::listEntries(const char* folder, KArchiveEntryCallback callback,
                                      void* userData) {
    return archive::listChildren(entries_, folder, callback, userData);
}

void KResourceArchiveTar::visitEntries(KArchiveEntryCallback callback, void* userData) {
    for (const KTarEntry& entry : entries_) {
        if (!callback(entry.name.c_str(), entry.isFolder, userData)) return;
    }
}

// ---- Open files ----

int32_t KResourceFileTar::seek(KSeekOrigin origin, int32_t offset) {
    return archive::movePosition(&position_, origin, offset, size_);
}

int32_t KResourceFileTar::tell(int32_t* position) {
    *position = position_;
    return K_RESOURCE_OK;
}

int32_t KResourceFileTar::read(void* buffer, uint32_t length) {
    if (!file_) return K_RESOURCE_NOT_SUPPORTED;
    const int64_t start = position_;
    position_ = archive::advancePosition(position_, length);
    if (length == 0) return K_RESOURCE_OK;
    if (start < 0) return K_RESOURCE_READ_ERROR;
    const int64_t available = std::clamp<int64_t>(size_ - start, 0, length);
    if (available > 0 &&
        !readAt(file_.get(), dataOffset_ + start, buffer, static_cast<size_t>(available))) {
        return K_RESOURCE_READ_ERROR;
    }
    return available == length ? K_RESOURCE_OK : K_RESOURCE_READ_ERROR;
}
