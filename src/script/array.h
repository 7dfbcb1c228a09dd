// The storage of an array variable: numbered slots and string-keyed entries.
//
// Slots are numbered 1..count; slot k points at element k's value or is null when
// that element was never set. Every slot above count is null. The slot vector
// starts in room for 16 slots inside the record and grows by the shared growable-
// array rule, never shrinking. The array does not own the values its slots point
// at: element names (key_3) share storage with slot 3, so the values belong to
// their variables or to whoever created them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/property_list.h"

struct HoSymbol;
struct HoValue;

class HoArray {
public:
    static constexpr size_t kInlineSlots = 16;
    // The highest slot an array may have: far beyond what content uses, and small
    // enough that no script, however hostile, makes an array of gigabytes.
    static constexpr int32_t kMaxIndex = 1 << 20;

    // `name` is the array's name with its brackets (items[]); a name ending in
    // "_ALL[]" makes an all-elements array.
    explicit HoArray(std::string_view name = {});
    ~HoArray();
    HoArray(const HoArray&) = delete;
    HoArray& operator=(const HoArray&) = delete;

    // Highest slot in use.
    int32_t count() const { return count_; }

    // Slot `index`, or null when it is empty or outside 1..count.
    HoValue* slot(int32_t index) const;

    // Points slot `index` at `value` (which may be null), growing the array and
    // leaving any slots in between empty. Returns false, changing nothing, for an
    // index outside 1..kMaxIndex or when memory is exhausted.
    bool setSlot(int32_t index, HoValue* value);

    // Empties every slot and string key; the capacity and lowestIndex remain.
    void clear();

    // A stack kept in an array (the script call stack) pushes and pops with these.
    // `push` makes `value` slot count() + 1, false when memory is exhausted;
    // `truncate` empties the slots above `count` and makes it the highest slot in
    // use, doing nothing for a count outside 0..count(). Both are inline because a
    // script call does one of each.
    bool push(HoValue* value) {
        if (size_t(count_) < capacity_) {
            slots_[count_++] = value;
            return true;
        }
        return setSlot(count_ + 1, value);
    }
    void truncate(int32_t count) {
        if (count < 0 || count >= count_) return;
        while (count_ > count) slots_[--count_] = nullptr;
    }

    // The entry stored under a string key; see HoPropertyList::findProperty.
    HoValue* findKey(const HoSymbol* key, bool create) { return keys_.findProperty(key, create); }
    const HoPropertyList& keys() const { return keys_; }
    HoPropertyList& keys() { return keys_; }

    // Records that the element name prefix_index exists: lowers lowestIndex.
    void noteElementIndex(int32_t index);

    // The smallest index noted through an element name: 0 before any, -1 for
    // all-elements arrays.
    int32_t lowestIndex() const { return lowestIndex_; }
    bool isAllElements() const { return allElements_; }

    // The capacity that follows `capacity`: 16 from 0, then 16 times larger while
    // at most 1048575, then 1048576 more.
    static size_t grownCapacity(size_t capacity);

private:
    bool reserve(size_t slots);

    HoValue** slots_;
    size_t capacity_ = kInlineSlots;
    int32_t count_ = 0;
    int32_t lowestIndex_ = 0;
    bool allElements_ = false;
    HoPropertyList keys_;
    HoValue* inlineSlots_[kInlineSlots] = {};
};
