// Array storage: slot growth and the element-name bookkeeping.
#include "script/array.h"

#include <algorithm>
#include <new>

// Slots begin in the record's own inline storage; an all-elements name sets lowestIndex to -1,
// which noteElementIndex then never changes, since only indices of 1 or more get past its first
// check.
HoArray::HoArray(std::string_view name) : slots_(inlineSlots_) {
    allElements_ = name.ends_with("_ALL[]");
    if (allElements_) {
        lowestIndex_ = -1;
    }
}

HoArray::~HoArray() {
    if (slots_ != inlineSlots_) {
        delete[] slots_;
    }
}

size_t HoArray::grownCapacity(size_t capacity) {
    if (capacity == 0) {
        return 16;
    }
    // Example: the starting capacity 16 grows to 256, 4096, 65536, then 1048576; past 1048575 each
    // step adds 1048576.
    return capacity <= 1048575 ? capacity * 16 : capacity + 1048576;
}

HoValue* HoArray::slot(int32_t index) const {
    return index >= 1 && index <= count_ ? slots_[index - 1] : nullptr;
}

bool HoArray::setSlot(int32_t index, HoValue* value) {
    // reserve runs before the write, so a failed growth leaves the slots and count untouched.
    if (index < 1 || index > kMaxIndex || !reserve(static_cast<size_t>(index))) {
        return false;
    }
    slots_[index - 1] = value;
    count_ = std::max(count_, index);
    return true;
}

bool HoArray::reserve(size_t slots) {
    if (slots <= capacity_) {
        return true;
    }
    size_t capacity = capacity_;
    while (capacity < slots) {
        capacity = grownCapacity(capacity);
    }
    // The nothrow form yields null when memory is exhausted instead of throwing, so setSlot can
    // report false.
    HoValue** grown = new (std::nothrow) HoValue*[capacity];
    if (grown == nullptr) {
        return false;
    }
    // Only slots 1..count can be non-null, so the rest is filled with null rather than copied.
    std::copy(slots_, slots_ + count_, grown);
    std::fill(grown + count_, grown + capacity, nullptr);
    if (slots_ != inlineSlots_) {
        delete[] slots_;
    }
    slots_ = grown;
    capacity_ = capacity;
    return true;
}

void HoArray::clear() {
    std::fill(slots_, slots_ + count_, nullptr);
    count_ = 0;
    keys_.clear();
}

void HoArray::noteElementIndex(int32_t index) {
    if (index < 1) {
        return;  // element names start at 1
    }
    if (lowestIndex_ == 0 || index < lowestIndex_) {
        lowestIndex_ = index;
    }
}
