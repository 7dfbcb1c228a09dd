// Interned names of the script language: the symbol record, the symbol table and
// the string pool that holds the names of symbols made at run time.
//
// Every distinct name has exactly one HoSymbol, so names compare by pointer. The
// table is a power-of-two count of buckets, each a singly linked chain; a record
// sits in the chain picked by the low bits of its name's hash, which the record
// keeps. When the records come to outnumber the buckets the count doubles and
// every chain splits in two, keeping its order, so chains stay short whatever the
// table holds. Records themselves are never moved or freed, so a symbol pointer
// stays valid for the life of its table (the global table lives until exit).
// Records made by `intern` come from blocks of one large memory page (32,768
// records): a table of a million names then costs a few dozen page faults
// rather than tens of thousands. Their names are copied into the pool, which fills one open chunk at a time. Start-up records belong to
// their caller and are pushed by `registerStatic` with no lookup, which is why
// they must be registered before any name is interned; growth relinks them like
// any other record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "script/value.h"

struct HoSymbol {
    HoSymbol* next;         // next record in the same bucket
    const char* name;       // NUL-terminated
    int32_t length;
    uint32_t hash;          // HoSymbolTable::hash of the name, so growth need not read it
    const char* key;        // the text lookups compare (the name again)
    HoValue asValue;        // this symbol as a string value
    HoSymbol* arrayBase;    // for prefix_N: the symbol prefix[]; else null
    int32_t arrayIndex;     // that N (at least 1); else 0
};

// Chunked storage for names. Stored texts never move and are never freed singly.
class HoStringPool {
public:
    static constexpr size_t kChunkSize = 65536;
    static constexpr size_t kMaxLength = kChunkSize - 1;

    // Copies `text`, cut to kMaxLength characters, with a terminator, into the open
    // chunk when it has room, else into a new chunk, which becomes the open one
    // when it has more room left than the old. Earlier chunks are never searched,
    // so a store costs the same however many chunks there are. Returns the copy,
    // or null when memory is exhausted.
    const char* store(std::string_view text);
    size_t chunkCount() const { return chunks_.size(); }

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t used = 0;
    };
    static bool hasRoom(const Chunk& chunk, size_t length);
    char* copyInto(Chunk& chunk, std::string_view text);

    std::vector<Chunk> chunks_;
    size_t open_ = 0;  // index of the chunk that takes names; meaningless while empty
};

class HoSymbolTable {
public:
    static constexpr uint32_t kInitialBucketCount = 16384;  // a power of two
    static constexpr size_t kRecordsPerBlock = 32768;
    // Longest prefix of prefix_N that still gets an array base.
    static constexpr size_t kMaxArrayPrefix = 257;

    HoSymbolTable();
    ~HoSymbolTable();
    HoSymbolTable(const HoSymbolTable&) = delete;
    HoSymbolTable& operator=(const HoSymbolTable&) = delete;

    // The symbol named `text`, created when missing. Texts longer than
    // HoStringPool::kMaxLength are cut to that length first. Null text, and
    // exhausted memory, give null.
    HoSymbol* intern(std::string_view text);
    HoSymbol* intern(const char* text);

    // The symbol named `text`, or null.
    HoSymbol* find(std::string_view text) const;
    HoSymbol* find(const char* text) const;

    // Fills the caller's `record` for the literal `text` and pushes it into its
    // bucket without looking the text up. Both must outlive the table.
    void registerStatic(const char* text, HoSymbol* record);

    int32_t count() const { return count_; }

    static uint32_t hash(std::string_view text);

private:
    HoSymbol* lookup(std::string_view text, uint32_t hashValue) const;
    HoSymbol* newRecord();
    void insert(HoSymbol* record, const char* name, size_t length, uint32_t hashValue);
    void linkArrayElement(HoSymbol* record);
    void growIfCrowded();
    static void splitChain(HoSymbol* chain, uint32_t highBit, HoSymbol** low, HoSymbol** high);

    // From malloc, so growth can realloc: a large array is then remapped rather
    // than copied into fresh pages. Freed by the destructor.
    HoSymbol** buckets_ = nullptr;
    uint32_t bucketCount_ = 0;
    // Large blocks of kRecordsPerBlock records, freed by the destructor.
    std::vector<HoSymbol*> blocks_;
    size_t usedInLastBlock_ = kRecordsPerBlock;
    HoStringPool pool_;
    int32_t count_ = 0;
};

// The program's one symbol table (made in startup_names.cpp). Its first use
// registers the start-up names, so nothing can intern one of them before its
// static record exists.
HoSymbolTable& hoSymbolTable();

// The global table's operations.
HoSymbol* intern(const char* text);
HoSymbol* intern(std::string_view text);
void registerStatic(const char* text, HoSymbol* record);
HoSymbol* findSymbol(const char* text);
HoSymbol* findSymbol(std::string_view text);
