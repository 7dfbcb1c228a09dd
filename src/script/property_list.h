// Custom properties: a list of values keyed by symbol, used by every game object
// for the names scripts add to it and by arrays for their string keys.
//
// The list is singly linked in insertion order with head and tail. Keys are
// compared by identity, so each key appears at most once. Most lists hold a few
// entries and are searched along the links; once a list passes kIndexedFrom
// entries it also keeps an index from key to node, built then and kept up as
// entries are added, so a list of any length finds a key in constant time. The
// index only speeds the search: the links stay the order. Nodes come from a shared
// pool of blocks of 100,000 and are never freed; a node, and the value pointer
// handed out for it, stays valid until the list is cleared or destroyed, which
// returns its nodes to the pool for reuse.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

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
    // The entry count past which a list keeps its index.
    static constexpr size_t kIndexedFrom = 32;

    HoPropertyList() = default;
    // Returns the nodes to the pool.
    ~HoPropertyList();
    HoPropertyList(const HoPropertyList&) = delete;
    HoPropertyList& operator=(const HoPropertyList&) = delete;

    // The value stored under `key`. When there is none: with `create`, a new entry
    // holding none is appended and its value returned; without, null. A null key
    // gives null. Null also when memory is exhausted.
    HoValue* findProperty(const HoSymbol* key, bool create);
    // The value stored under `key`, or null; never adds an entry.
    const HoValue* find(const HoSymbol* key) const;

    // The first entry, for walking the list in insertion order; null when empty.
    const HoPropertyNode* first() const { return head_; }
    HoPropertyNode* first() { return head_; }
    bool empty() const { return head_ == nullptr; }

    // Removes every entry and the index; the nodes go back to the pool for reuse.
    void clear();

private:
    using Index = std::unordered_map<const HoSymbol*, HoPropertyNode*>;

    HoPropertyNode* search(const HoSymbol* key) const;
    void indexNewNode(HoPropertyNode* node);

    HoPropertyNode* head_ = nullptr;
    HoPropertyNode* tail_ = nullptr;
    size_t count_ = 0;
    std::unique_ptr<Index> index_;  // null while the list is short, or when memory ran out
};
