// HoSaveStream: the scrambled, checksummed format of the player's files.
//
// The whole file lives in `buffer_` while the stream is open. Every payload byte
// is stored scrambled by its absolute position, so a value written after a seek
// back is scrambled for where it lands. `checksum_` covers the plain bytes since
// the last checkpoint (or seek), seeded with the position it started at; the
// checkpoint words themselves are stored plain and never enter a checksum.
#include "persist/save_stream.h"

#include <bit>
#include <climits>
#include <cstring>
#include <string_view>

#include "engine/ksystem.h"
#include "engine/platform/durable_file.h"
#include "script/symbol.h"

namespace {

void storeLittleEndian(uint32_t word, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

uint32_t loadLittleEndian(const uint8_t* bytes) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= uint32_t(bytes[i]) << (8 * i);
    return word;
}

// The key byte d and rotation r of position p.
struct Scrambler {
    uint8_t d;
    int r;
};

Scrambler scramblerAt(uint32_t p) {
    const uint32_t k = (p + 107u) * 137u;
    const uint8_t d = static_cast<uint8_t>(k ^ (k >> 8) ^ (k >> 16) ^ (k >> 24));
    return {d, (d ^ (d >> 4)) & 7};
}

uint8_t rotateLeft(uint8_t x, int r) { return static_cast<uint8_t>((x << r) | (x >> ((8 - r) & 7))); }
uint8_t rotateRight(uint8_t x, int r) { return static_cast<uint8_t>((x >> r) | (x << ((8 - r) & 7))); }

// Player paths resolve like every path; a path cut to the limit is refused rather
// than written to or read from a file of a shorter name.
bool resolvePlayerPath(const std::string& path, std::string* resolved) {
    *resolved = KSystem::resolvePath(path);
    return resolved->size() < KSystem::kMaxPath;
}

}  // namespace

HoSaveStream::~HoSaveStream() { abandon(); }

uint8_t HoSaveStream::scramble(uint8_t b, uint32_t p) {
    const Scrambler s = scramblerAt(p);
    return rotateLeft(static_cast<uint8_t>(b ^ s.d), s.r);
}

uint8_t HoSaveStream::unscramble(uint8_t stored, uint32_t p) {
    const Scrambler s = scramblerAt(p);
    return static_cast<uint8_t>(rotateRight(stored, s.r) ^ s.d);
}

uint32_t HoSaveStream::addToChecksum(uint32_t checksum, uint8_t b) {
    checksum += b;
    checksum ^= uint32_t(b) << 8;
    checksum += uint32_t(b) << 16;
    checksum ^= uint32_t(b) << 24;
    return checksum;
}

void HoSaveStream::reset() {
    path_.clear();
    buffer_.clear();
    buffer_.shrink_to_fit();
    position_ = 0;
    checksum_ = 0;
    open_ = false;
    writing_ = false;
    reading_ = false;
}

bool HoSaveStream::openForWriting(const std::string& path, int32_t userVersion,
                                  uint32_t randomWord) {
    abandon();
    std::string resolved;
    if (userVersion < kMinUserVersion || userVersion > kMaxUserVersion ||
        !resolvePlayerPath(path, &resolved) || !platform::canWriteFileAt(resolved)) {
        return false;
    }
    path_ = std::move(resolved);
    open_ = true;
    writing_ = true;
    formatVersion_ = kFormatVersion;
    userVersion_ = userVersion;
    int32_t random = static_cast<int32_t>(randomWord);
    int32_t versionWord = static_cast<int32_t>(uint32_t(userVersion) << 16 | kFormatVersion);
    if (!serializeInt(&random) || !serializeInt(&random) || !serializeInt(&versionWord) ||
        !checkpoint()) {
        reset();
        return false;
    }
    return true;
}

HoSaveStream::OpenResult HoSaveStream::openForReading(const std::string& path) {
    abandon();
    std::string resolved;
    if (!resolvePlayerPath(path, &resolved)) return kCannotOpen;
    std::vector<uint8_t> bytes;
    switch (platform::readWholeFile(resolved, &bytes)) {
        case platform::ReadFileResult::kCannotOpen:
            return kCannotOpen;
        case platform::ReadFileResult::kShortRead:
            return kDamaged;
        case platform::ReadFileResult::kRead:
            break;
    }
    const OpenResult result = openForReadingBytes(std::move(bytes));
    if (result == kOpened) path_ = std::move(resolved);
    return result;
}

HoSaveStream::OpenResult HoSaveStream::openForReadingBytes(std::vector<uint8_t> bytes) {
    abandon();
    if (bytes.size() > size_t(INT32_MAX)) return kDamaged;
    buffer_ = std::move(bytes);
    open_ = true;
    reading_ = true;
    if (!readHeader()) {
        reset();
        return kDamaged;
    }
    return kOpened;
}

// Both random words, the version word and the header's checkpoint. A version word
// below 65536 is the old single number, standing for both versions.
bool HoSaveStream::readHeader() {
    int32_t first = 0, second = 0, word = 0;
    if (!serializeInt(&first) || !serializeInt(&second) || !serializeInt(&word)) return false;
    if (first != second || !checkpoint()) return false;
    const uint32_t version = static_cast<uint32_t>(word);
    if (version < 65536) {
        userVersion_ = formatVersion_ = static_cast<int32_t>(version);
    } else {
        userVersion_ = static_cast<int32_t>(version >> 16);
        formatVersion_ = static_cast<int32_t>(version & 0xFFFF);
    }
    return true;
}

bool HoSaveStream::close() {
    if (!open_) return false;
    bool written = true;
    if (writing_) {
        written = platform::replaceFileDurably(path_, buffer_.data(), buffer_.size());
        if (!written) KSystem::logMessage("Game: cannot write %s, ERROR", path_.c_str());
    }
    reset();
    return written;
}

void HoSaveStream::abandon() { reset(); }

bool HoSaveStream::seek(int32_t position) {
    if (!open_ || position < 0 || size_t(position) > buffer_.size()) return false;
    position_ = position;
    checksum_ = static_cast<uint32_t>(position);
    return true;
}

bool HoSaveStream::transfer(uint8_t* plain, int32_t length) {
    return writing_ ? put(plain, length) : take(plain, length);
}

bool HoSaveStream::put(const uint8_t* plain, int32_t length) {
    if (!open_ || length < 0 || length > INT32_MAX - position_) return false;
    const size_t end = size_t(position_) + size_t(length);
    if (end > buffer_.size()) buffer_.resize(end);
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t p = static_cast<uint32_t>(position_ + i);
        buffer_[p] = scramble(plain[i], p);
        checksum_ = addToChecksum(checksum_, plain[i]);
    }
    position_ += length;
    return true;
}

bool HoSaveStream::take(uint8_t* plain, int32_t length) {
    if (!open_ || length < 0 || size_t(length) > buffer_.size() - size_t(position_)) return false;
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t p = static_cast<uint32_t>(position_ + i);
        plain[i] = unscramble(buffer_[p], p);
        checksum_ = addToChecksum(checksum_, plain[i]);
    }
    position_ += length;
    return true;
}

bool HoSaveStream::serializeByte(uint8_t* value) { return transfer(value, 1); }

bool HoSaveStream::serializeInt(int32_t* value) {
    uint8_t bytes[4];
    if (writing_) storeLittleEndian(static_cast<uint32_t>(*value), bytes);
    if (!transfer(bytes, 4)) return false;
    if (!writing_) *value = static_cast<int32_t>(loadLittleEndian(bytes));
    return true;
}

bool HoSaveStream::serializeFloat(float* value) {
    int32_t bits = std::bit_cast<int32_t>(*value);
    if (!serializeInt(&bits)) return false;
    *value = std::bit_cast<float>(bits);
    return true;
}

bool HoSaveStream::serializeBytes(void* bytes, int32_t length) {
    if (length == 0) return open_;
    return bytes != nullptr && transfer(static_cast<uint8_t*>(bytes), length);
}

bool HoSaveStream::serializeSymbol(HoSymbol** symbol) {
    if (!writing_) return readSymbol(symbol);
    int32_t length = *symbol ? (*symbol)->length : -1;
    if (length >= kMaxSymbolLength || length < -1) return false;
    const int32_t start = position_;
    const uint32_t startChecksum = checksum_;
    const auto* name = *symbol ? reinterpret_cast<const uint8_t*>((*symbol)->name) : nullptr;
    if (serializeInt(&length) && (length <= 0 || put(name, length))) return true;
    position_ = start;
    checksum_ = startChecksum;
    return false;
}

// A failed read leaves the position and checksum where they were.
bool HoSaveStream::readSymbol(HoSymbol** symbol) {
    const int32_t start = position_;
    const uint32_t startChecksum = checksum_;
    int32_t length = 0;
    // A length the rest of the buffer cannot hold is refused before any memory is
    // taken for it.
    bool ok = serializeInt(&length) && length >= -1 && length < kMaxSymbolLength &&
              length <= remaining();
    HoSymbol* found = nullptr;
    if (ok && length >= 0) {
        std::string name(size_t(length), '\0');
        ok = serializeBytes(name.data(), length);
        found = ok ? intern(std::string_view(name)) : nullptr;
        ok = ok && found != nullptr;
    }
    if (!ok) {
        position_ = start;
        checksum_ = startChecksum;
        return false;
    }
    *symbol = found;
    return true;
}

// The checkpoint word, stored plain at the position.
bool HoSaveStream::putPlainWord(uint32_t word) {
    if (position_ > INT32_MAX - 4) return false;
    const size_t end = size_t(position_) + 4;
    if (end > buffer_.size()) buffer_.resize(end);
    storeLittleEndian(word, buffer_.data() + position_);
    return true;
}

bool HoSaveStream::checkpoint() {
    if (!open_) return false;
    if (writing_) {
        if (!putPlainWord(checksum_)) return false;
    } else {
        if (buffer_.size() - size_t(position_) < 4) return false;
        if (loadLittleEndian(buffer_.data() + position_) != checksum_) return false;
    }
    position_ += 4;
    checksum_ = static_cast<uint32_t>(position_);
    return true;
}
