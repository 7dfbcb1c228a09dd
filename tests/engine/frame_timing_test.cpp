// Frame statistics and the frame limiter.
#include <gtest/gtest.h>

#include "engine/frame_timing.h"

TEST(FrameTiming, AveragesTheLastEightFrames) {
    KFrameTiming timing;
    EXPECT_EQ(timing.averageFrameTime(), 0);
    // With no earlier frame end, the first call stores only the time.
    timing.recordFrameEnd(100);  // the first frame has no duration
    EXPECT_EQ(timing.historyCount(), 1);
    EXPECT_EQ(timing.averageFrameTime(), 0);
    timing.recordFrameEnd(120);
    EXPECT_DOUBLE_EQ(timing.averageFrameTime(), 10);  // (0 + 20) / 2

    int32_t now = 120;
    // Ten 16 ms frames push out the earlier entries; the history holds eight, so the average
    // becomes exactly 16.
    for (int i = 0; i < 10; ++i) timing.recordFrameEnd(now += 16);
    EXPECT_EQ(timing.historyCount(), 8);
    EXPECT_DOUBLE_EQ(timing.averageFrameTime(), 16);
}

TEST(FrameTiming, ClampsLongAndBackwardFrames) {
    KFrameTiming timing;
    timing.recordFrameEnd(1000);
    // An 8000 ms gap is stored as 2000 in entry 7, the latest.
    timing.recordFrameEnd(9000);
    EXPECT_EQ(timing.historyEntry(7), 2000);
    // Time going back stores 0, yet the last frame time still becomes 8000.
    timing.recordFrameEnd(8000);
    EXPECT_EQ(timing.historyEntry(7), 0);
    EXPECT_EQ(timing.lastFrameTime(), 8000);
}

TEST(FrameTiming, ResetForgetsEverything) {
    KFrameTiming timing;
    timing.recordFrameEnd(10);
    timing.recordFrameEnd(30);
    timing.reset();
    EXPECT_EQ(timing.averageFrameTime(), 0);
    EXPECT_EQ(timing.lastFrameTime(), -1);
    EXPECT_EQ(timing.historyCount(), 0);
    for (int i = 0; i < KFrameTiming::kHistorySize; ++i) EXPECT_EQ(timing.historyEntry(i), 0);
}

namespace {
// A fake clock in milliseconds; each fake sleep advances it by 1 and counts itself.
int32_t fakeNow = 0;
int sleeps = 0;
int32_t readFakeClock() { return fakeNow; }
void sleepFakeMs() {
    ++sleeps;
    ++fakeNow;
}
}  // namespace

TEST(FrameTiming, LimiterWaitsOutThePeriodAndCarriesTheFraction) {
    KFrameTiming timing;
    timing.limit(readFakeClock, sleepFakeMs);  // no rate: nothing happens
    timing.setMaxFrameRate(60);
    fakeNow = 0;
    timing.limit(readFakeClock, sleepFakeMs);  // no previous frame: nothing either
    EXPECT_EQ(sleeps, 0);

    timing.recordFrameEnd(0);
    fakeNow = 5;
    // The 60 Hz period truncates to 16 ms: from 5 it takes 11 one-millisecond sleeps to reach 16.
    timing.limit(readFakeClock, sleepFakeMs);
    EXPECT_EQ(fakeNow, 16);  // 16.67 ms period, truncated
    EXPECT_EQ(sleeps, 11);

    // The 0.67 ms left over makes the next frame wait 17 ms.
    timing.recordFrameEnd(fakeNow);
    const int32_t start = fakeNow;
    timing.limit(readFakeClock, sleepFakeMs);
    // The fraction left over accumulates until it adds a millisecond, so this wait is 17.
    EXPECT_EQ(fakeNow - start, 17);
}
