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

struct OpenChunkCase {
    size_t first;      // length of the name filling the first chunk
    size_t second;     // length of a name too long for what the first has left
    bool followFirst;  // whether a short name then goes behind the first name
};

TEST(SymbolPool, OpenChunkIsTheOneWithMoreRoom) {
    const OpenChunkCase cases[] = {
        {60000, 10000, false},  // the new chunk has more room: it takes over
        {30000, 40000, true},   // the long name's chunk is fuller: the first stays open
    };
    for (const OpenChunkCase& c : cases) {
        HoStringPool pool;
        const char* first = pool.store(std::string(c.first, 'a'));
        const char* second = pool.store(std::string(c.second, 'b'));
        ASSERT_EQ(pool.chunkCount(), 2u) << c.first << " " << c.second;
        const char* small = pool.store("tiny");
        const char* expected = c.followFirst ? first + c.first + 1 : second + c.second + 1;
        EXPECT_EQ(small, expected) << c.first << " " << c.second;
        EXPECT_STREQ(small, "tiny");
        EXPECT_EQ(first[c.first], '\0');
        EXPECT_EQ(second[c.second], '\0');
    }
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

// Texts of many lengths, some too long for the open chunk, spread over dozens of
// chunks; every copy must still read back whole once all are stored.
TEST(SymbolPool, TextsStayPutOverManyChunks) {
    HoStringPool pool;
    std::vector<std::string> texts;
    std::vector<const char*> copies;
    for (int i = 0; i < 3000; ++i) {
        const size_t length = i % 100 == 99 ? 40000 : static_cast<size_t>(i % 700);
        texts.push_back(std::to_string(i) + std::string(length, char('a' + i % 26)));
        copies.push_back(pool.store(texts.back()));
        ASSERT_NE(copies.back(), nullptr);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(std::string_view(copies[i]), texts[i]) << i;
    }
}

// Far more names than the table starts with buckets, so it grows several times.
constexpr int kManyNames = 100000;

// Name i of the growth tests: element names of a hundred arrays and plain names.
std::string grownName(int i) {
    if (i % 2 == 0) {
        return "row" + std::to_string(i % 100) + "_" + std::to_string(i / 2 + 1);
    }
    return "item" + std::to_string(i);
}

std::vector<HoSymbol*> internMany(HoSymbolTable& table) {
    std::vector<HoSymbol*> symbols;
    for (int i = 0; i < kManyNames; ++i) {
        symbols.push_back(table.intern(grownName(i)));
    }
    return symbols;
}

TEST(SymbolGrowth, NamesKeepTheirRecordsAsTheTableGrows) {
    HoSymbolTable table;
    const std::vector<HoSymbol*> symbols = internMany(table);
    for (int i = 0; i < kManyNames; ++i) {
        const std::string name = grownName(i);
        ASSERT_NE(symbols[i], nullptr) << name;
        ASSERT_EQ(table.find(name), symbols[i]) << name;
        ASSERT_EQ(table.intern(name), symbols[i]) << name;
        ASSERT_STREQ(symbols[i]->name, name.c_str());
        if (i % 2 == 0) {
            const std::string base = "row" + std::to_string(i % 100) + "[]";
            ASSERT_EQ(symbols[i]->arrayBase, table.find(base)) << name;
            ASSERT_STREQ(symbols[i]->arrayBase->name, base.c_str());
            ASSERT_EQ(symbols[i]->arrayIndex, i / 2 + 1) << name;
        } else {
            ASSERT_EQ(symbols[i]->arrayBase, nullptr) << name;
        }
    }
    EXPECT_EQ(table.find("item0"), nullptr);
}

TEST(SymbolGrowth, StaticRecordsAreRelinked) {
    HoSymbol records[4]{};  // outlive the table
    const char* const names[4] = {"hatch_2", "door", "", "lamp"};
    HoSymbolTable table;
    for (int i = 0; i < 3; ++i) {
        table.registerStatic(names[i], &records[i]);
    }
    // A record pushed over an earlier one of its name answers for it, and must
    // go on doing so once the chain holding both has been split.
    HoSymbol* earlierLamp = table.intern("lamp");
    table.registerStatic("lamp", &records[3]);
    internMany(table);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table.find(names[i]), &records[i]) << names[i];
        EXPECT_EQ(table.intern(names[i]), &records[i]) << names[i];
    }
    EXPECT_NE(earlierLamp, &records[3]);
    EXPECT_EQ(records[0].arrayBase, table.find("hatch[]"));
    EXPECT_EQ(records[0].arrayIndex, 2);
}

}  // namespace
