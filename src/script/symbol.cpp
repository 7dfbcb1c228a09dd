// The symbol table: hashing, lookup, record and name allocation, and the link from
// element names (prefix_N) to their array (prefix[]).
#include "script/symbol.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/platform/system.h"

namespace {

// The index N of an element name's digits: all decimal digits, value 1 or more,
// small enough for an int32. Anything else is not an element name.
bool parseElementIndex(std::string_view digits, int32_t* index) {
    if (digits.empty()) {
        return false;
    }
    int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) {
            return false;
        }
    }
    *index = static_cast<int32_t>(value);
    return value >= 1;
}

std::string_view cutToPoolLimit(std::string_view text) {
    return text.substr(0, HoStringPool::kMaxLength);
}

}  // namespace

// A chunk never fills to its last byte, except that a fresh chunk takes even a name
// of kMaxLength characters, which fits exactly with its terminator.
bool HoStringPool::hasRoom(const Chunk& chunk, size_t length) {
    return chunk.used + length + 1 < kChunkSize;
}

char* HoStringPool::copyInto(Chunk& chunk, std::string_view text) {
    char* destination = chunk.bytes.get() + chunk.used;
    if (!text.empty()) {
        std::memcpy(destination, text.data(), text.size());
    }
    destination[text.size()] = '\0';
    chunk.used += text.size() + 1;
    return destination;
}

// Only the open chunk is tried. A name too long for it starts a new chunk; if
// that name leaves the new chunk fuller than the open one, the open one keeps
// taking names, so one long name does not waste the open chunk's room.
const char* HoStringPool::store(std::string_view text) {
    text = cutToPoolLimit(text);
    if (!chunks_.empty() && hasRoom(chunks_[open_], text.size())) {
        return copyInto(chunks_[open_], text);
    }
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[kChunkSize]);
    if (!bytes) {
        return nullptr;
    }
    chunks_.push_back(Chunk{std::move(bytes), 0});
    const char* copy = copyInto(chunks_.back(), text);
    if (chunks_.size() == 1 || chunks_.back().used < chunks_[open_].used) {
        open_ = chunks_.size() - 1;
    }
    return copy;
}

// The table is of no use without its first buckets, so failing to get them ends
// the program as any other failed allocation at start-up would.
HoSymbolTable::HoSymbolTable()
    : buckets_(static_cast<HoSymbol**>(std::calloc(kInitialBucketCount, sizeof(HoSymbol*)))),
      bucketCount_(kInitialBucketCount) {
    if (buckets_ == nullptr) {
        std::abort();
    }
}

HoSymbolTable::~HoSymbolTable() {
    for (HoSymbol* block : blocks_) {
        platform::freeLargeBlock(block, kRecordsPerBlock * sizeof(HoSymbol));
    }
    std::free(buckets_);
}

// Every character is mixed in for names under 64 characters; longer names mix in
// only length/step characters, taken from the front.
uint32_t HoSymbolTable::hash(std::string_view text) {
    const uint32_t length = static_cast<uint32_t>(text.size());
    const uint32_t step = (length >> 5) | 1;
    uint32_t h = length;
    const char* c = text.data();
    for (uint32_t left = length; left >= step; left -= step) {
        const uint32_t character = static_cast<uint32_t>(static_cast<int8_t>(*c++));
        h ^= (h << 5) + (h >> 2) + character;
    }
    return h;
}

HoSymbol* HoSymbolTable::lookup(std::string_view text, uint32_t hashValue) const {
    HoSymbol* record = buckets_[hashValue & (bucketCount_ - 1)];
    for (; record != nullptr; record = record->next) {
        if (record->hash == hashValue && static_cast<size_t>(record->length) == text.size() &&
            (text.empty() || std::memcmp(record->key, text.data(), text.size()) == 0)) {
            return record;
        }
    }
    return nullptr;
}

HoSymbol* HoSymbolTable::find(std::string_view text) const {
    text = cutToPoolLimit(text);
    return lookup(text, hash(text));
}

HoSymbol* HoSymbolTable::find(const char* text) const {
    return text == nullptr ? nullptr : find(std::string_view(text));
}

HoSymbol* HoSymbolTable::intern(std::string_view text) {
    text = cutToPoolLimit(text);
    const uint32_t hashValue = hash(text);
    if (HoSymbol* found = lookup(text, hashValue)) {
        return found;
    }
    HoSymbol* record = newRecord();
    const char* name = record != nullptr ? pool_.store(text) : nullptr;
    if (name == nullptr) {
        return nullptr;
    }
    insert(record, name, text.size(), hashValue);
    return record;
}

HoSymbol* HoSymbolTable::intern(const char* text) {
    return text == nullptr ? nullptr : intern(std::string_view(text));
}

void HoSymbolTable::registerStatic(const char* text, HoSymbol* record) {
    if (text == nullptr || record == nullptr) {
        return;
    }
    const std::string_view name(text);
    insert(record, text, name.size(), hash(name));
}

// Records live in raw large blocks and are never destroyed one by one.
static_assert(std::is_trivially_destructible_v<HoSymbol>);

HoSymbol* HoSymbolTable::newRecord() {
    if (usedInLastBlock_ == kRecordsPerBlock) {
        // HoSymbol is a plain record: the zero-filled block holds valid ones.
        void* block = platform::allocateLargeBlock(kRecordsPerBlock * sizeof(HoSymbol));
        if (block == nullptr) {
            return nullptr;
        }
        blocks_.push_back(static_cast<HoSymbol*>(block));
        usedInLastBlock_ = 0;
    }
    return blocks_.back() + usedInLastBlock_++;
}

void HoSymbolTable::insert(HoSymbol* record, const char* name, size_t length,
                           uint32_t hashValue) {
    HoSymbol*& bucket = buckets_[hashValue & (bucketCount_ - 1)];
    record->next = bucket;
    record->name = name;
    record->length = static_cast<int32_t>(length);
    record->hash = hashValue;
    record->key = name;
    record->asValue = HoValue{HoValueType::string, 0.0f, record};
    record->arrayBase = nullptr;
    record->arrayIndex = 0;
    bucket = record;
    ++count_;
    growIfCrowded();
    linkArrayElement(record);
}

// Doubles the buckets once the records outnumber them. A record's new bucket is
// its old one or that plus the old count, as the next bit of its hash says, so
// each chain splits in two where it lies and no text is hashed again. Without
// memory for the larger array the table stays as it is: longer chains are
// slower, never wrong.
void HoSymbolTable::growIfCrowded() {
    if (static_cast<uint32_t>(count_) <= bucketCount_ || bucketCount_ > UINT32_MAX / 2) {
        return;
    }
    const uint32_t oldCount = bucketCount_;
    void* grown = std::realloc(buckets_, size_t{oldCount} * 2 * sizeof(HoSymbol*));
    if (grown == nullptr) {
        return;
    }
    buckets_ = static_cast<HoSymbol**>(grown);
    bucketCount_ = oldCount * 2;
    for (uint32_t i = 0; i < oldCount; ++i) {
        splitChain(buckets_[i], oldCount, &buckets_[i], &buckets_[i + oldCount]);
    }
}

// Deals `chain` out to `low` and `high` by the `highBit` of each hash, keeping
// the order: should a start-up record be pushed over an earlier record of its
// name, it must go on answering lookups of that name after growth too.
void HoSymbolTable::splitChain(HoSymbol* chain, uint32_t highBit, HoSymbol** low,
                               HoSymbol** high) {
    HoSymbol** lowTail = low;
    HoSymbol** highTail = high;
    while (chain != nullptr) {
        HoSymbol* const next = chain->next;
        HoSymbol**& tail = (chain->hash & highBit) != 0 ? highTail : lowTail;
        *tail = chain;
        tail = &chain->next;
        chain = next;
    }
    *lowTail = nullptr;
    *highTail = nullptr;
}

// prefix_N names element N of prefix[]. The base is built in a fixed work buffer,
// so longer prefixes simply get no base.
void HoSymbolTable::linkArrayElement(HoSymbol* record) {
    const std::string_view name(record->name, static_cast<size_t>(record->length));
    // Only digits may follow the last "_", so scanning back over the digits finds
    // it (or shows there is none) without walking the whole name.
    size_t underscore = name.size();
    while (underscore > 0 && name[underscore - 1] >= '0' && name[underscore - 1] <= '9') {
        --underscore;
    }
    if (underscore == 0 || name[underscore - 1] != '_') {
        return;
    }
    --underscore;
    int32_t index = 0;
    if (underscore > kMaxArrayPrefix || !parseElementIndex(name.substr(underscore + 1), &index)) {
        return;
    }
    char base[kMaxArrayPrefix + 3];
    std::memcpy(base, name.data(), underscore);
    std::memcpy(base + underscore, "[]", 2);
    record->arrayBase = intern(std::string_view(base, underscore + 2));
    record->arrayIndex = record->arrayBase != nullptr ? index : 0;
}

HoSymbol* intern(const char* text) {
    return hoSymbolTable().intern(text);
}

HoSymbol* intern(std::string_view text) {
    return hoSymbolTable().intern(text);
}

void registerStatic(const char* text, HoSymbol* record) {
    hoSymbolTable().registerStatic(text, record);
}

HoSymbol* findSymbol(const char* text) {
    return hoSymbolTable().find(text);
}

HoSymbol* findSymbol(std::string_view text) {
    return hoSymbolTable().find(text);
}
