// Block pools: blocks grow by doubling to their size, records never move.
#include <gtest/gtest.h>

#include <vector>

#include "engine/block_pool.h"

TEST(BlockPool, BlocksDoubleFromTheFirstSizeToTheBlockSize) {
    HoBlockPool<int> pool(16, 2);
    std::vector<int*> records;
    // Blocks of 2, 4, 8, 16 and 16 records.
    for (int i = 0; i < 2 + 4 + 8 + 16 + 16; ++i) records.push_back(pool.allocate());
    EXPECT_EQ(pool.blockCount(), 5u);
    EXPECT_EQ(pool.count(), records.size());
    for (size_t i = 0; i < records.size(); ++i) *records[i] = int(i);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(*records[i], int(i));

    int* run = pool.allocate(40);  // more than a block: a block of its own
    for (int i = 0; i < 40; ++i) EXPECT_EQ(run[i], 0);
    EXPECT_EQ(pool.blockCount(), 6u);
    pool.clear();
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_EQ(pool.blockCount(), 0u);
}

// Blocks of 2 MiB and more come from the system's large blocks: records there
// are value-initialised, stay in place and are destroyed with the pool.
TEST(BlockPool, LargeBlocksHoldRecordsLikeSmallOnes) {
    struct Record {
        char bytes[1000];
        int* destroyed;
        ~Record() {
            if (destroyed != nullptr) ++*destroyed;
        }
    };
    int destroyed = 0;
    {
        HoBlockPool<Record> pool(5000);  // about 5 MB a block
        std::vector<Record*> records;
        for (int i = 0; i < 7000; ++i) {
            Record* record = pool.allocate();
            ASSERT_EQ(record->bytes[999], 0);
            record->bytes[999] = char(i);
            record->destroyed = &destroyed;
            records.push_back(record);
        }
        EXPECT_EQ(pool.blockCount(), 2u);
        for (int i = 0; i < 7000; ++i) EXPECT_EQ(records[size_t(i)]->bytes[999], char(i));
    }
    EXPECT_EQ(destroyed, 7000);
}
