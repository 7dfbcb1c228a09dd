// Frame timing of the window: the frame limiter and the history of frame durations
// from which the game derives its number of logic steps.
#pragma once

#include <cstdint>

class KFrameTiming {
public:
    static constexpr int kHistorySize = 8;
    // A frame that takes longer counts as this many milliseconds.
    static constexpr int32_t kMaxFrameDelta = 2000;

    // Average 0, no last frame, empty history.
    void reset();

    // Frame statistics at the end of a frame at time `now` (milliseconds): the
    // duration since the previous frame end (0 for the first, clamped to
    // 0..kMaxFrameDelta) enters the history, whose average is recomputed.
    void recordFrameEnd(int32_t now);

    // Frame limiter: when a maximum frame rate is set and a previous frame end is
    // known, waits with `sleep1ms` until the frame's period has passed. `now` reads
    // the clock. The fraction of a millisecond that the period leaves is carried to
    // the next frame.
    void limit(int32_t (*now)(), void (*sleep1ms)());

    void setMaxFrameRate(int32_t framesPerSecond) { maxFrameRate_ = framesPerSecond; }
    int32_t maxFrameRate() const { return maxFrameRate_; }
    // Mean of the valid history entries in milliseconds; 0 when there is none.
    double averageFrameTime() const { return averageFrameTime_; }
    int32_t historyCount() const { return historyCount_; }
    double historyEntry(int index) const { return history_[index]; }
    int32_t lastFrameTime() const { return lastFrameTime_; }

private:
    int32_t maxFrameRate_ = 0;
    int32_t lastFrameTime_ = -1;
    float capCarry_ = 0;
    double history_[kHistorySize] = {};
    int32_t historyCount_ = 0;
    double averageFrameTime_ = 0;
};
