// Tests of the symbol table: hashing, interning, element-name links and the pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/symbol.h"

namespace {

struct HashCase {
    std::string text;
    uint32_t hash;
};

TEST(SymbolHash, MatchesTheTableHash) {
    const HashCase cases[] = {
        {"", 0},
        {"a", 128},
        {"set", 215663},
        {"Play_scene", 2060732954u},
        {"\xe9t\xe9", 80448},  // bytes above 127 count as negative
        {std::string(64, 'x'), 441013544u},
        {std::string(40, 'a') + std::string(60, 'b'), 2762387816u},
    };
    for (const HashCase& c : cases) {
        EXPECT_EQ(HoSymbolTable::hash(c.text), c.hash) << c.text;
    }
}

TEST(SymbolHash, LongNamesHashOnlyTheirFront) {
    // 100 characters: step 3, so only the first 33 characters are mixed in.
    const std::string front(40, 'a');
    EXPECT_EQ(HoSymbolTable::hash(front + std::string(60, 'b')),
              HoSymbolTable::hash(front + std::string(60, 'c')));
    EXPECT_NE(HoSymbolTable::hash("ab"), HoSymbolTable::hash("ba"));

    HoSymbolTable table;
    HoSymbol* b = table.intern(front + std::string(60, 'b'));
    HoSymbol* c = table.intern(front + std::string(60, 'c'));
    EXPECT_NE(b, c);
    EXPECT_EQ(table.find(front + std::string(60, 'c')), c);
}

TEST(SymbolIntern, SameTextGivesSameRecord) {
    HoSymbolTable table;
    HoSymbol* door = table.intern("door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(table.intern(std::string("door")), door);
    EXPECT_EQ(table.find("door"), door);
    EXPECT_EQ(table.find("Door"), nullptr);
    EXPECT_EQ(table.intern(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(table.find(static_cast<const char*>(nullptr)), nullptr);

    EXPECT_STREQ(door->name, "door");
    EXPECT_EQ(door->length, 4);
    EXPECT_EQ(door->key, door->name);
    EXPECT_EQ(door->asValue.type, HoValueType::string);
    EXPECT_EQ(door->asValue.number, 0.0f);
    EXPECT_EQ(door->asValue.object, door);
}

TEST(SymbolIntern, EmptyNameIsASymbol) {
    HoSymbolTable table;
    HoSymbol* empty = table.intern("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(table.intern(std::string_view()), empty);
}

TEST(SymbolIntern, RecordsOutlastSeveralBlocks) {
    HoSymbolTable table;
    const int total = static_cast<int>(HoSymbolTable::kRecordsPerBlock) * 2 + 500;
    std::vector<HoSymbol*> symbols;
    for (int i = 0; i < total; ++i) {
        symbols.push_back(table.intern("name" + std::to_string(i)));
    }
    EXPECT_EQ(table.count(), total);
    for (int i = 0; i < total; i += 997) {
        const std::string text = "name" + std::to_string(i);
        EXPECT_EQ(table.find(text), symbols[i]);
        EXPECT_STREQ(symbols[i]->name, text.c_str());
    }
}

TEST(SymbolIntern, OverlongNamesAreCut) {
    HoSymbolTable table;
    const std::string longest(HoStringPool::kMaxLength, 'q');
    HoSymbol* symbol = table.intern(longest + "tail");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->length, static_cast<int32_t>(HoStringPool::kMaxLength));
    EXPECT_EQ(table.intern(longest), symbol);
    EXPECT_EQ(table.find(longest + "other"), symbol);
}

TEST(SymbolStatic, RegisteredRecordIsFoundByIntern) {
    HoSymbol record{};  // outlives the table
    HoSymbolTable table;
    table.registerStatic("hatch_2", &record);
    EXPECT_EQ(table.count(), 2);  // the record and its array base hatch[]
    EXPECT_EQ(table.intern("hatch_2"), &record);
    EXPECT_STREQ(record.name, "hatch_2");
    EXPECT_EQ(record.asValue.object, &record);
    EXPECT_EQ(record.arrayBase, table.find("hatch[]"));
    EXPECT_EQ(record.arrayIndex, 2);
}

struct LinkCase {
    const char* name;
    const char* base;  // null: no array base
    int32_t index;
};

TEST(SymbolArrayLink, ElementNamesLinkToTheirArray) {
    const LinkCase cases[] = {
        {"door_12", "door[]", 12},
        {"a_b_7", "a_b[]", 7},
        {"key_3", "key[]", 3},
        {"key_01", "key[]", 1},
        {"_5", "[]", 5},
        {"slot_2147483647", "slot[]", 2147483647},
        {"door_0", nullptr, 0},
        {"door_", nullptr, 0},
        {"door_1a", nullptr, 0},
        {"key_x3", nullptr, 0},
        {"door12", nullptr, 0},
        {"slot_2147483648", nullptr, 0},
        {"door[]", nullptr, 0},
    };
    HoSymbolTable table;
    for (const LinkCase& c : cases) {
        const HoSymbol* symbol = table.intern(c.name);
        ASSERT_NE(symbol, nullptr);
        if (c.base == nullptr) {
            EXPECT_EQ(symbol->arrayBase, nullptr) << c.name;
        } else {
            ASSERT_NE(symbol->arrayBase, nullptr) << c.name;
            EXPECT_STREQ(symbol->arrayBase->name, c.base) << c.name;
            EXPECT_EQ(symbol->arrayBase, table.find(c.base)) << c.name;
        }
        EXPECT_EQ(symbol->arrayIndex, c.index) << c.name;
    }
}

TEST(SymbolArrayLink, PrefixLimitIsTheWorkBuffer) {
    HoSymbolTable table;
    const std::string longest(HoSymbolTable::kMaxArrayPrefix, 'p');
    const HoSymbol* fits = table.intern(longest + "_4");
    ASSERT_NE(fits->arrayBase, nullptr);
    EXPECT_EQ(fits->arrayBase->length, static_cast<int32_t>(longest.size() + 2));
    EXPECT_EQ(fits->arrayIndex, 4);

    const HoSymbol* tooLong = table.intern(longest + "p_4");
    EXPECT_EQ(tooLong->arrayBase, nullptr);
    EXPECT_EQ(tooLong->arrayIndex, 0);
}

TEST(SymbolPool, FirstChunkWithRoomTakesTheName) {
    HoStringPool pool;
    const char* big = pool.store(std::string(60000, 'a'));
    const char* second = pool.store(std::string(10000, 'b'));  // does not fit the first
    EXPECT_EQ(pool.chunkCount(), 2u);
    const char* small = pool.store("tiny");  // fits behind the first name again
    EXPECT_EQ(small, big + 60001);
    EXPECT_STREQ(small, "tiny");
    EXPECT_EQ(second[10000], '\0');
    EXPECT_EQ(pool.chunkCount(), 2u);
}

TEST(SymbolPool, ChunkNeverFillsToItsLastByte) {
    HoStringPool pool;
    pool.store(std::string(65000, 'a'));         // uses 65001 bytes
    pool.store(std::string(533, 'b'));           // 65001 + 534 = 65535: fits
    EXPECT_EQ(pool.chunkCount(), 1u);
    pool.store("");                              // 65535 + 1 is not below 65536
    EXPECT_EQ(pool.chunkCount(), 2u);
}

TEST(SymbolPool, LongestNameFillsAFreshChunk) {
    HoStringPool pool;
    const char* text = pool.store(std::string(HoStringPool::kMaxLength + 10, 'z'));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string_view(text).size(), HoStringPool::kMaxLength);
    EXPECT_EQ(pool.chunkCount(), 1u);
}

}  // namespace
