// Tests of the containers built on values: the number table, property lists and
// array storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/array.h"
#include "script/number_table.h"
#include "script/property_list.h"
#include "script/symbol.h"

namespace {

// Each integer count maps to a shared value in the number table, and the cases expect it clamped
// into 0..65535. For example, -5 and INT64_MIN give 0, while 70000 and INT64_MAX give 65535.
TEST(NumberTable, CountsAreClampedIntoTheTable) {
    const std::pair<int64_t, float> cases[] = {
        {0, 0.0f}, {1, 1.0f}, {12345, 12345.0f}, {65535, 65535.0f},
        {70000, 65535.0f}, {-5, 0.0f}, {INT64_MAX, 65535.0f}, {INT64_MIN, 0.0f},
    };
    for (const auto& [n, x] : cases) {
        // numberValue hands back a pointer into the table rather than a new value, so the pointer
        // comparisons below are meaningful.
        const HoValue* value = HoNumberTable::numberValue(n);
        EXPECT_EQ(value->type, HoValueType::number) << n;
        EXPECT_EQ(value->number, x) << n;
        // Table entries are plain numbers, so none of them carries an object.
        EXPECT_EQ(value->object, nullptr) << n;
    }
    // Because clamping picks the entry, 70000 and 65535 share one record. Asking twice for the
    // same in-range count also yields the same address.
    EXPECT_EQ(HoNumberTable::numberValue(70000), HoNumberTable::numberValue(65535));
    EXPECT_EQ(HoNumberTable::numberValue(7), HoNumberTable::numberValue(7));
}

// findProperty(key, create) is find-or-add. When create is false, a missing key gives null and
// leaves the list empty. When create is true, a new cell is added at the end with type none.
TEST(PropertyList, FindOrAddKeepsInsertionOrder) {
    HoPropertyList list;
    HoSymbol* alpha = intern("alpha");
    HoSymbol* beta = intern("beta");
    EXPECT_EQ(list.findProperty(alpha, false), nullptr);
    EXPECT_TRUE(list.empty());

    HoValue* a = list.findProperty(alpha, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, HoValueType::none);
    a->type = HoValueType::number;
    a->number = 3.0f;
    HoValue* b = list.findProperty(beta, true);
    // A second lookup with create set finds the existing cell instead of appending a duplicate
    // node.
    EXPECT_EQ(list.findProperty(alpha, true), a);  // found, not added again
    EXPECT_EQ(list.findProperty(alpha, false)->number, 3.0f);
    // A null key is refused even when create is true.
    EXPECT_EQ(list.findProperty(nullptr, true), nullptr);

    std::vector<const HoSymbol*> keys;
    // Walking first() along next visits keys in the order they were first added: alpha, then beta.
    for (const HoPropertyNode* node = list.first(); node != nullptr; node = node->next) {
        keys.push_back(node->key);
    }
    EXPECT_EQ(keys, (std::vector<const HoSymbol*>{alpha, beta}));
    // The cell findProperty returns is the value field inside its node. Pointers to cells
    // therefore stay valid only while the node stays in the list.
    EXPECT_EQ(&list.first()->next->value, b);
}

// Keys match by record, not by text. "gamma" interned in a separate symbol table is a different
// record, so the lookup misses.
TEST(PropertyList, KeysCompareByIdentity) {
    HoPropertyList list;
    HoSymbolTable other;  // same text, another record
    list.findProperty(intern("gamma"), true)->number = 1.0f;
    EXPECT_EQ(list.findProperty(other.intern("gamma"), false), nullptr);
}

// After clear, a newly created list's first added cell has the address of the first cell added
// before the clear, reset to type none. This shows nodes released by one list are handed out again
// to another.
TEST(PropertyList, ClearedNodesAreReused) {
    HoPropertyList list;
    const HoValue* first = list.findProperty(intern("one"), true);
    list.findProperty(intern("two"), true);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.findProperty(intern("one"), false), nullptr);

    HoPropertyList next;
    const HoValue* reused = next.findProperty(intern("three"), true);
    EXPECT_EQ(reused, first);
    EXPECT_EQ(reused->type, HoValueType::none);
}

// Long lists keep an index beside their links: on both sides of the length
// where it starts, and after a clear drops it, a key is found where it was
// first added, never added twice, and the walk keeps the order of addition.
TEST(PropertyList, LongListsKeepFirstEntriesAndOrder) {
    // kIndexedFrom is the length at which the list starts keeping an index. The lengths sit below
    // it, on it, just past it and far past it.
    constexpr size_t kAt = HoPropertyList::kIndexedFrom;
    const size_t lengths[] = {3, kAt, kAt + 1, kAt + 2, 10 * kAt};
    HoPropertyList list;
    for (const size_t length : lengths) {
        // Clearing at the top of each round reuses one list, so each round starts empty and any
        // index from the previous round must be gone.
        list.clear();
        std::vector<const HoSymbol*> keys;
        std::vector<HoValue*> cells;
        for (size_t i = 0; i < length; ++i) {
            keys.push_back(intern("long_" + std::to_string(i) + "_key"));
            // Before each key is added, a lookup without create must miss, whether or not the
            // index is active yet.
            EXPECT_EQ(list.findProperty(keys.back(), false), nullptr) << length;
            cells.push_back(list.findProperty(keys.back(), true));
            ASSERT_NE(cells.back(), nullptr) << length;
            cells.back()->number = float(i);
            // After every addition, including the one that crosses kIndexedFrom, the first key
            // still resolves to its original cell.
            EXPECT_EQ(list.findProperty(keys.front(), true), cells.front()) << length;
        }
        std::vector<const HoSymbol*> walked;
        for (const HoPropertyNode* node = list.first(); node != nullptr; node = node->next) {
            walked.push_back(node->key);
        }
        EXPECT_EQ(walked, keys) << length;
        for (size_t i = 0; i < length; ++i) {
            // Once the list is built, every key returns the cell it first got, and that cell still
            // holds its own number.
            EXPECT_EQ(list.findProperty(keys[i], true), cells[i]) << length << " " << i;
            EXPECT_EQ(cells[i]->number, float(i)) << length << " " << i;
        }
        EXPECT_EQ(list.findProperty(intern("long_missing_key"), false), nullptr) << length;
    }
    list.clear();
    // long_0_key was added in the last round. After this clear it must not be found, so the index
    // was cleared along with the links.
    EXPECT_EQ(list.findProperty(intern("long_0_key"), false), nullptr);  // the index went too
}

// Slots are numbered from 1, and count() is the highest index set. Setting slot 2 gives a count of
// 2 while slot 1 stays null.
TEST(Array, SlotsGrowAndLeaveGapsEmpty) {
    HoArray array("items[]");
    HoValue values[3];
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.slot(1), nullptr);

    ASSERT_TRUE(array.setSlot(2, &values[0]));
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(array.slot(1), nullptr);
    EXPECT_EQ(array.slot(2), &values[0]);

    ASSERT_TRUE(array.setSlot(5000, &values[1]));  // beyond the slots in the record
    EXPECT_EQ(array.count(), 5000);
    // Growing past the record's slots keeps earlier entries and fills the gap, 3 to 4999, with
    // null.
    EXPECT_EQ(array.slot(2), &values[0]);
    EXPECT_EQ(array.slot(4999), nullptr);
    EXPECT_EQ(array.slot(5000), &values[1]);

    // Setting a lower index never shrinks count().
    ASSERT_TRUE(array.setSlot(3, &values[2]));
    EXPECT_EQ(array.count(), 5000);
    // Index 0, negative indexes and indexes past count() all read as null.
    for (const int32_t outside : {0, -1, 5001}) {
        EXPECT_EQ(array.slot(outside), nullptr) << outside;
    }
    // setSlot refuses indexes below 1 and returns false.
    EXPECT_FALSE(array.setSlot(0, &values[0]));
    EXPECT_FALSE(array.setSlot(-3, &values[0]));
}

// clear zeroes count() and the keys. Slots must also be nulled: otherwise setting slot 41 would
// bring back the stale pointer in slot 40.
TEST(Array, ClearEmptiesSlotsAndKeys) {
    HoArray array("items[]");
    HoValue value;
    array.setSlot(40, &value);
    array.findKey(intern("name"), true);
    array.clear();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.slot(40), nullptr);
    EXPECT_EQ(array.findKey(intern("name"), false), nullptr);
    array.setSlot(41, &value);  // slots emptied by clear stay empty
    EXPECT_EQ(array.slot(40), nullptr);
}

// grownCapacity multiplies by 16 (0 becomes 16) up to 1048575, which gives 16777200. At 1048576 it
// doubles, and at 2097152 it grows by half, to 3145728.
TEST(Array, CapacityFollowsTheGrowthRule) {
    const std::pair<size_t, size_t> cases[] = {
        {0, 16}, {16, 256}, {256, 4096}, {65536, 1048576},
        {1048575, 16777200}, {1048576, 2097152}, {2097152, 3145728},
    };
    for (const auto& [capacity, grown] : cases) {
        EXPECT_EQ(HoArray::grownCapacity(capacity), grown) << capacity;
    }
}

// lowestIndex starts at 0 and drops to the smallest index noted. Noting 7, 3 and 5 in that order
// gives 3.
TEST(Array, ElementNamesLowerTheLowestIndex) {
    HoArray array("door[]");
    EXPECT_EQ(array.lowestIndex(), 0);
    EXPECT_FALSE(array.isAllElements());
    array.noteElementIndex(7);
    array.noteElementIndex(3);
    array.noteElementIndex(5);
    EXPECT_EQ(array.lowestIndex(), 3);

    HoArray all("door_ALL[]");
    EXPECT_TRUE(all.isAllElements());
    // An array named "door_ALL[]" reports isAllElements and starts at -1. Noting 1 leaves it at -1
    // because 1 is not lower.
    EXPECT_EQ(all.lowestIndex(), -1);
    all.noteElementIndex(1);
    EXPECT_EQ(all.lowestIndex(), -1);
}

}  // namespace
