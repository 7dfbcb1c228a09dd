// HoBlockPool: records handed out from blocks that never move, so a pointer into
// the pool stays valid until the pool is cleared or destroyed.
//
// Blocks grow from `firstBlockSize` records, doubling each time, up to
// `blockSize`; a request for more records in a row than a block holds gets a
// block of exactly that size. A request that does not fit in the rest of the
// last block starts a new block (the rest stays unused). Records are
// value-initialised when handed out and destroyed only by `clear` or with the
// pool; nothing is freed singly. Blocks are reserved raw, so an unused tail costs
// address space, not construction time. A block of 2 MiB or more is a large
// block of the system's, so that filling it faults in large pages rather than
// thousands of small ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "engine/platform/system.h"

template <typename T>
class HoBlockPool {
public:
    explicit HoBlockPool(size_t blockSize, size_t firstBlockSize = 0)
        : blockSize_(std::max<size_t>(blockSize, 1)),
          nextBlockSize_(firstBlockSize > 0 ? std::min(firstBlockSize, blockSize_) : blockSize_) {}
    ~HoBlockPool() { clear(); }
    HoBlockPool(const HoBlockPool&) = delete;
    HoBlockPool& operator=(const HoBlockPool&) = delete;

    // `count` value-initialised records in a row (at least one).
    T* allocate(size_t count = 1) {
        count = std::max<size_t>(count, 1);
        if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < count) {
            addBlock(std::max(count, nextBlockSize_));
            nextBlockSize_ = std::min(nextBlockSize_ * 2, blockSize_);
        }
        Block& block = blocks_.back();
        T* first = block.records + block.used;
        for (size_t i = 0; i < count; ++i) new (first + i) T();
        block.used += count;
        handedOut_ += count;
        return first;
    }

    // Destroys every record and frees every block.
    void clear() {
        for (Block& block : blocks_) {
            for (size_t i = 0; i < block.used; ++i) block.records[i].~T();
        }
        blocks_.clear();
        handedOut_ = 0;
    }

    // Records handed out since the pool was made or cleared.
    size_t count() const { return handedOut_; }
    size_t blockCount() const { return blocks_.size(); }
    // The largest block the pool grows to.
    size_t blockSize() const { return blockSize_; }

private:
    struct Release {
        size_t bytes;
        void operator()(T* records) const {
            if (bytes >= platform::kLargePageBytes) {
                platform::freeLargeBlock(records, bytes);
            } else {
                ::operator delete(records, std::align_val_t(alignof(T)));
            }
        }
    };
    struct Block {
        T* records;
        size_t capacity;
        size_t used;
        std::unique_ptr<T, Release> storage;
    };

    void addBlock(size_t capacity) {
        if (capacity > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = capacity * sizeof(T);
        void* raw = nullptr;
        if (bytes >= platform::kLargePageBytes) {
            raw = platform::allocateLargeBlock(bytes);
            if (raw == nullptr) throw std::bad_alloc();
        } else {
            raw = ::operator new(bytes, std::align_val_t(alignof(T)));
        }
        T* records = static_cast<T*>(raw);
        blocks_.push_back(
            Block{records, capacity, 0, std::unique_ptr<T, Release>(records, Release{bytes})});
    }

    size_t blockSize_;
    size_t nextBlockSize_;
    size_t handedOut_ = 0;
    std::vector<Block> blocks_;
};
