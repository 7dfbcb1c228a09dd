// Custom properties: a list of values keyed by symbol, used by every game object
// for the names scripts add to it and by arrays for their string keys.
//
// The list is singly linked in insertion order with head and tail. Keys are
// compared by identity, so each key appears at most once. Nodes come from a shared
// pool of blocks of 100,000 and are never freed; a node, and the value pointer
// handed out for it, stays valid until the list is cleared or destroyed, which
// returns its nodes to the pool for reuse.
#pragma once

#include <cstddef>

#include "script/value.h"

struct HoSymbol;

struct HoPropertyNode {
    HoPropertyNode* next;
    const HoSymbol* key;
    HoValue value;
};

class HoPropertyList {
public:
    static constexpr size_t kNodesPerBlock = 100000;

    HoPropertyList() = default;
    // Returns the nodes to the pool.
    ~HoPropertyList();
    HoPropertyList(const HoPropertyList&) = delete;
    HoPropertyList& operator=(const HoPropertyList&) = delete;

    // The value stored under `key`. When there is none: with `create`, a new entry
    // holding none is appended and its value returned; without, null. A null key
    // gives null. Null also when memory is exhausted.
    HoValue* findProperty(const HoSymbol* key, bool create);

    // The first entry, for walking the list in insertion order; null when empty.
    const HoPropertyNode* first() const { return head_; }
    HoPropertyNode* first() { return head_; }
    bool empty() const { return head_ == nullptr; }

    // Removes every entry; the nodes go back to the pool for reuse.
    void clear();

private:
    HoPropertyNode* head_ = nullptr;
    HoPropertyNode* tail_ = nullptr;
};
