// Block pools for the scene model: records handed out from fixed blocks that
// never move, so every pointer into a pool stays valid until the pool dies.
//
// A pool keeps a list of blocks of `blockSize` records. A request for `count`
// records in a row is served from the last block when it has room, else from a
// new block; a request larger than a block gets a block of its own of exactly
// that size. Records are constructed when handed out and destroyed only with the
// pool; nothing is freed singly. Blocks are reserved raw, so an unused tail of a
// block costs address space, not construction time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

template <typename T>
class HoBlockPool {
public:
    explicit HoBlockPool(size_t blockSize) : blockSize_(blockSize > 0 ? blockSize : 1) {}
    ~HoBlockPool() {
        for (Block& block : blocks_) {
            for (size_t i = 0; i < block.used; ++i) block.records[i].~T();
        }
    }
    HoBlockPool(const HoBlockPool&) = delete;
    HoBlockPool& operator=(const HoBlockPool&) = delete;

    // `count` value-initialised records in a row (at least one).
    T* allocate(size_t count = 1) {
        if (count == 0) count = 1;
        if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < count) {
            addBlock(count > blockSize_ ? count : blockSize_);
        }
        Block& block = blocks_.back();
        T* first = block.records + block.used;
        for (size_t i = 0; i < count; ++i) new (first + i) T();
        block.used += count;
        handedOut_ += count;
        return first;
    }

    // Records handed out so far.
    size_t count() const { return handedOut_; }
    size_t blockCount() const { return blocks_.size(); }
    size_t blockSize() const { return blockSize_; }

private:
    struct Release {
        void operator()(T* records) const { ::operator delete(records, std::align_val_t(alignof(T))); }
    };
    struct Block {
        T* records;
        size_t capacity;
        size_t used;
        std::unique_ptr<T, Release> storage;
    };

    void addBlock(size_t capacity) {
        void* raw = ::operator new(capacity * sizeof(T), std::align_val_t(alignof(T)));
        T* records = static_cast<T*>(raw);
        blocks_.push_back(Block{records, capacity, 0, std::unique_ptr<T, Release>(records)});
    }

    size_t blockSize_;
    size_t handedOut_ = 0;
    std::vector<Block> blocks_;
};
