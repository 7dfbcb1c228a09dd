// Zip archives through minizip: the central directory becomes the entry list, and
// an entry is always decompressed (and decrypted) whole into memory. minizip's
// types and status codes stay in this file.
//
// Debian builds minizip without decryption: given a password it refuses to open
// an entry. Entries with the traditional PKWARE encryption are therefore read raw
// and decrypted here, with the cipher of the ZIP APPNOTE: three 32-bit keys,
// stirred by the password and then by every plain byte. The first 12 bytes of
// such an entry are a random header whose last byte repeats the top byte of the
// CRC (of the DOS time when a data descriptor follows the data); that rejects most
// wrong passwords at once, and the CRC check after inflating rejects the rest.
// The decrypted data are inflated with zlib and checked against the entry's CRC.
//
// Sizes in the central directory are claims, and nothing is allocated on a claim
// the archive cannot back: compressed data must fit in the archive file, stored
// data in its compressed size, and deflated data in what deflate's best ratio
// makes of the compressed size. An entry that claims more is damaged and fails to
// load with a log line, so a few bytes of zip can never ask for gigabytes.
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>

#include "engine/ksystem.h"
#include "engine/platform/files.h"
#include "engine/resource_archive_internal.h"

namespace {

// Names in the central directory have a 16-bit length.
constexpr size_t kNameBufferSize = 65536;
// Entries are addressed by signed 32-bit positions.
constexpr uint64_t kMaxEntrySize = INT32_MAX - 1;
// Largest piece asked of the reader at once.
constexpr size_t kReadPiece = 1u << 30;
// Deflate turns one compressed byte into at most 1032 bytes (258-byte matches
// coded in two bits each).
constexpr uint64_t kMaxDeflateRatio = 1032;

unzFile asZip(void* handle) { return static_cast<unzFile>(handle); }

KZipEntry describeEntry(std::string_view fullName, const unz_file_info64& info,
                        const unz_file_pos& position) {
    KZipEntry entry;
    entry.name = std::string(fullName.substr(0, archive::kMaxName));
    entry.nameLength = static_cast<int64_t>(fullName.size());
    entry.isFolder = !fullName.empty() && fullName.back() == '/';
    entry.isEncrypted = (info.flag & 1) != 0;
    entry.hasDataDescriptor = (info.flag & 8) != 0;
    entry.method = static_cast<int>(info.compression_method);
    entry.crc = static_cast<uint32_t>(info.crc);
    entry.dosDateTime = static_cast<uint32_t>(info.dosDate);
    entry.compressedSize = info.compressed_size;
    entry.uncompressedSize = info.uncompressed_size;
    entry.directoryOffset = position.pos_in_zip_directory;
    entry.entryNumber = position.num_of_file;
    return entry;
}

// Reads exactly `size` bytes of the open entry.
bool readAll(unzFile zip, uint8_t* data, size_t size) {
    while (size > 0) {
        const auto piece = static_cast<unsigned>(std::min(size, kReadPiece));
        const int got = unzReadCurrentFile(zip, data, piece);
        if (got <= 0) return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// The current entry of `zip`, inflated and checked against its CRC, followed by
// `extra` zero bytes; null when it cannot be read completely and intact.
std::unique_ptr<uint8_t[]> readCurrentEntry(unzFile zip, size_t size, uint32_t extra) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return nullptr;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size + extra]);
    const bool complete = data && readAll(zip, data.get(), size);
    const bool intact = unzCloseCurrentFile(zip) == UNZ_OK;  // UNZ_CRCERROR otherwise
    if (!complete || !intact) return nullptr;
    std::fill(data.get() + size, data.get() + size + extra, uint8_t{0});
    return data;
}

// ---- Traditional decryption ----

constexpr size_t kEncryptionHeader = 12;

class TraditionalCipher {
public:
    explicit TraditionalCipher(std::string_view password) {
        for (const char c : password) stir(static_cast<uint8_t>(c));
    }

    void decrypt(uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const uint32_t temp = (keys_[2] & 0xFFFF) | 2;
            data[i] = static_cast<uint8_t>(data[i] ^ ((temp * (temp ^ 1)) >> 8));
            stir(data[i]);
        }
    }

private:
    static uint32_t crc(uint32_t value, uint8_t byte) {
        return static_cast<uint32_t>(get_crc_table()[(value ^ byte) & 0xFF]) ^ (value >> 8);
    }

    void stir(uint8_t plain) {
        keys_[0] = crc(keys_[0], plain);
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
        keys_[2] = crc(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
    }

    uint32_t keys_[3] = {305419896u, 591751049u, 878082192u};
};

// ---- Inflating decrypted data ----

// Stored (0) or deflated (8) data of exactly `size` bytes after inflating, checked
// against `crc`, followed by `extra` zero bytes; null otherwise.
std::unique_ptr<uint8_t[]> inflateDecrypted(int method, std::string_view data, size_t size,
                                            uint32_t crc, uint32_t extra) {
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size + extra]);
    if (!out) return nullptr;
    if (method == 0) {
        if (data.size() != size) return nullptr;
        std::memcpy(out.get(), data.data(), size);
    } else if (method == Z_DEFLATED) {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return nullptr;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = out.get();
        stream.avail_out = static_cast<uInt>(size);
        const int status = inflate(&stream, Z_FINISH);
        const bool whole = status == Z_STREAM_END && stream.total_out == size;
        inflateEnd(&stream);
        if (!whole) return nullptr;
    } else {
        return nullptr;
    }
    if (crc32(0L, out.get(), static_cast<uInt>(size)) != crc) return nullptr;
    std::fill(out.get() + size, out.get() + size + extra, uint8_t{0});
    return out;
}

// The current entry of `zip`, read raw and decrypted with `password`.
std::unique_ptr<uint8_t[]> readEncryptedEntry(unzFile zip, const KZipEntry& entry,
                                              const std::string& password, uint32_t extra) {
    if (entry.compressedSize < kEncryptionHeader) return nullptr;
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return nullptr;
    std::string raw(static_cast<size_t>(entry.compressedSize), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(raw.data());
    const bool complete = readAll(zip, bytes, raw.size());
    unzCloseCurrentFile(zip);  // raw reads have no CRC to check
    if (!complete) return nullptr;
    TraditionalCipher(password).decrypt(bytes, raw.size());
    const uint32_t check = entry.hasDataDescriptor ? entry.dosDateTime >> 8 : entry.crc >> 24;
    if (bytes[kEncryptionHeader - 1] != static_cast<uint8_t>(check)) return nullptr;
    return inflateDecrypted(method, std::string_view(raw).substr(kEncryptionHeader),
                            static_cast<size_t>(entry.uncompressedSize), entry.crc, extra);
}

}  // namespace

KResourceArchiveZip::~KResourceArchiveZip() { close(); }

void KResourceArchiveZip::close() {
    if (zip_) unzClose(asZip(zip_));
    zip_ = nullptr;
    path_.clear();
    fileSize_ = 0;
    password_.clear();
    entries_.clear();
    index_.clear();
}

int32_t KResourceArchiveZip::open(const char* path, int32_t, const char* password) {
    close();
    if (!path) return K_RESOURCE_ARCHIVE_MISSING;
    zip_ = unzOpen64(path);
    if (!zip_) return K_RESOURCE_ARCHIVE_MISSING;
    platform::FileStatus status;
    fileSize_ = platform::fileStatus(path, &status) ? status.size : 0;
    path_ = path;
    if (password && *password) password_.assign(password, strnlen(password, archive::kMaxPassword));
    unz_global_info64 global{};
    const uint64_t declared =
        unzGetGlobalInfo64(asZip(zip_), &global) == UNZ_OK ? global.number_entry : 0;
    if (!readDirectory(path, declared)) {
        close();
        return K_RESOURCE_ARCHIVE_MISSING;
    }
    const auto count = static_cast<int32_t>(std::min<uint64_t>(declared, INT32_MAX));
    KSystem::logMessage("Resource: added archive '%s' with %d %s", path, count,
                        count == 1 ? "entry" : "entries");
    return K_RESOURCE_OK;
}

// Walks the central directory from its first entry to the last one it declares.
// A reader error on the way means the directory is damaged: an archive listed
// only in part would quietly hide files, so the whole archive is refused.
bool KResourceArchiveZip::readDirectory(const char* path, uint64_t declared) {
    const unzFile zip = asZip(zip_);
    std::unique_ptr<char[]> name(new (std::nothrow) char[kNameBufferSize + 1]);
    if (!name) return false;
    int status = unzGoToFirstFile(zip);
    for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        unz_file_pos position{};
        if (unzGetCurrentFileInfo64(zip, &info, name.get(), kNameBufferSize, nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            unzGetFilePos(zip, &position) != UNZ_OK) {
            break;
        }
        const size_t length = std::min<size_t>(info.size_filename, kNameBufferSize);
        const std::string_view fullName(name.get(), length);
        const bool isPlainName =
            length <= archive::kMaxName && fullName.find('\0') == std::string_view::npos;
        addEntry(describeEntry(fullName, info, position), isPlainName);
    }
    if (status == UNZ_END_OF_LIST_OF_FILE) return true;
    KSystem::logMessage(
        "Resource: archive '%s' is damaged: its central directory breaks off after %zu of %llu "
        "entries, ERROR",
        path, entries_.size(), static_cast<unsigned long long>(declared));
    return false;
}

// Only a name kept whole and without zero bytes can equal a path, so only such
// names go into the index; its key is the folded name, whose length is the name's.
void KResourceArchiveZip::addEntry(KZipEntry entry, bool isPlainName) {
    if (isPlainName) {
        index_.add(archive::foldedCopy(entry.name), static_cast<uint32_t>(entries_.size()),
                   entry.isFolder);
    }
    entries_.push_back(std::move(entry));
}

const KZipEntry* KResourceArchiveZip::find(const char* path, bool filesOnly) const {
    const int64_t found = index_.find(archive::foldedCopy(path ? path : ""), filesOnly);
    return found < 0 ? nullptr : &entries_[found];
}

int64_t KResourceArchiveZip::dosTimeToSeconds(uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16;
    const uint32_t time = dosDateTime & 0xFFFF;
    std::tm when{};
    when.tm_sec = static_cast<int>(2 * (time & 0x1F));
    when.tm_min = static_cast<int>((time >> 5) & 0x3F);
    when.tm_hour = static_cast<int>(time >> 11);
    when.tm_mday = static_cast<int>(date & 0x1F);
    when.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    when.tm_year = static_cast<int>(date >> 9) + 80;
    when.tm_isdst = -1;  // the system decides on daylight saving
    return static_cast<int64_t>(std::mktime(&when));
}

bool KResourceArchiveZip::getInfo(const char* path, KResourceInfo* info) {
    const KZipEntry* entry = find(path, false);
    if (!entry) return false;
    info->isFolder = false;
    info->fromArchive = true;
    info->modificationTime = dosTimeToSeconds(entry->dosDateTime);
    info->size = static_cast<uint32_t>(std::min<uint64_t>(entry->uncompressedSize, UINT32_MAX));
    return true;
}

bool KResourceArchiveZip::claimsFit(const KZipEntry& entry) const {
    const char* name = entry.name.c_str();
    const auto compressed = static_cast<unsigned long long>(entry.compressedSize);
    const auto size = static_cast<unsigned long long>(entry.uncompressedSize);
    if (entry.compressedSize > static_cast<uint64_t>(std::max<int64_t>(fileSize_, 0))) {
        KSystem::logMessage(
            "Resource: entry '%s' of archive '%s' claims %llu compressed bytes, more than the "
            "archive's %lld bytes, ERROR",
            name, path_.c_str(), compressed, static_cast<long long>(fileSize_));
        return false;
    }
    if (std::max(entry.compressedSize, entry.uncompressedSize) > kMaxEntrySize) {
        KSystem::logMessage(
            "Resource: entry '%s' of archive '%s' claims %llu bytes, more than the largest "
            "entry of %llu bytes, ERROR",
            name, path_.c_str(), std::max(compressed, size),
            static_cast<unsigned long long>(kMaxEntrySize));
        return false;
    }
    const uint64_t limit = entry.compressedSize * (entry.method == 0 ? 1 : kMaxDeflateRatio);
    if (entry.uncompressedSize > limit) {
        KSystem::logMessage(
            "Resource: entry '%s' of archive '%s' claims %llu bytes, more than its %llu "
            "compressed bytes can hold (at most %llu), ERROR",
            name, path_.c_str(), size, compressed, static_cast<unsigned long long>(limit));
        return false;
    }
    return true;
}

std::unique_ptr<uint8_t[]> KResourceArchiveZip::extract(const KZipEntry& entry, uint32_t extra) {
    const unzFile zip = asZip(zip_);
    if (!zip || !claimsFit(entry)) return nullptr;
    unz_file_pos position{entry.directoryOffset, entry.entryNumber};
    if (unzGoToFilePos(zip, &position) != UNZ_OK) return nullptr;
    if (!entry.isEncrypted) {
        return readCurrentEntry(zip, static_cast<size_t>(entry.uncompressedSize), extra);
    }
    if (password_.empty()) return nullptr;
    return readEncryptedEntry(zip, entry, password_, extra);
}

bool KResourceArchiveZip::loadFile(const char* path, KResourceBuffer* out) {
    const KZipEntry* entry = find(path, true);
    if (!entry) return false;
    std::unique_ptr<uint8_t[]> data = extract(*entry, 1);
    if (!data) return false;
    out->data = std::move(data);
    out->size = static_cast<uint32_t>(entry->uncompressedSize);
    return true;
}

std::unique_ptr<KResourceFile> KResourceArchiveZip::openFile(const char* path) {
    const KZipEntry* entry = find(path, true);
    if (!entry) return nullptr;
    std::unique_ptr<uint8_t[]> data = extract(*entry, 0);
    if (!data) return nullptr;
    return std::make_unique<KResourceFileZip>(std::move(data),
                                              static_cast<uint32_t>(entry->uncompressedSize));
}

bool KResourceArchiveZip::listEntries(const char* folder, KArchiveEntryCallback callback,
                                      void* userData) {
    return archive::listChildren(entries_, folder, callback, userData);
}

void KResourceArchiveZip::visitEntries(KArchiveEntryCallback callback, void* userData) {
    for (const KZipEntry& entry : entries_) {
        if (!callback(entry.name.c_str(), entry.isFolder, userData)) return;
    }
}

// ---- Open files ----

int32_t KResourceFileZip::seek(KSeekOrigin origin, int32_t offset) {
    return archive::movePosition(&position_, origin, offset, size_);
}

int32_t KResourceFileZip::tell(int32_t* position) {
    *position = position_;
    return K_RESOURCE_OK;
}

// Bytes before the start of the entry read as zeros; the part of a request that
// reaches past its end reads as zeros too, and a request that starts there fails.
int32_t KResourceFileZip::read(void* buffer, uint32_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t wanted = length;
    if (position_ < 0) {
        const int64_t before = std::min<int64_t>(-static_cast<int64_t>(position_), wanted);
        std::memset(out, 0, static_cast<size_t>(before));
        out += before;
        wanted -= before;
        position_ = static_cast<int32_t>(position_ + before);
    }
    if (wanted == 0) return K_RESOURCE_OK;
    const int64_t available =
        std::clamp<int64_t>(static_cast<int64_t>(size_) - position_, 0, wanted);
    if (available > 0) std::memcpy(out, data_.get() + position_, static_cast<size_t>(available));
    std::memset(out + available, 0, static_cast<size_t>(wanted - available));
    position_ = archive::advancePosition(position_, wanted);
    return available > 0 ? K_RESOURCE_OK : K_RESOURCE_READ_ERROR;
}
