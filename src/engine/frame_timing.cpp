// Frame limiter and frame-duration history.
#include "engine/frame_timing.h"

void KFrameTiming::reset() {
    averageFrameTime_ = 0;
    // -1 means no frame end is known yet, so limit() returns at once and the next recorded
    // duration is 0.
    lastFrameTime_ = -1;
    historyCount_ = 0;
    for (double& entry : history_) entry = 0;
}

void KFrameTiming::recordFrameEnd(int32_t now) {
    int32_t delta = lastFrameTime_ >= 0 ? now - lastFrameTime_ : 0;
    if (delta < 0) delta = 0;
    if (delta > kMaxFrameDelta) delta = kMaxFrameDelta;
    lastFrameTime_ = now;

    for (int i = 0; i + 1 < kHistorySize; ++i) history_[i] = history_[i + 1];
    history_[kHistorySize - 1] = delta;
    if (historyCount_ < kHistorySize) ++historyCount_;

    // Unfilled entries are 0, so summing all of them is the sum of the valid ones.
    double sum = 0;
    for (double entry : history_) sum += entry;
    // historyCount_ is at least 1 here, so the division is never by zero.
    averageFrameTime_ = sum / historyCount_;
}

void KFrameTiming::limit(int32_t (*now)(), void (*sleep1ms)()) {
    if (maxFrameRate_ <= 0 || lastFrameTime_ < 0) return;
    const float period = 1000.0f / float(maxFrameRate_);
    // The carry makes whole-millisecond targets average out to the period. At 60 fps the period is
    // 16.667, so the first target is 16; after 16 ms the carry is 0.667, and the next target is
    // int(17.333) = 17.
    const int32_t target = int32_t(period + capCarry_);
    int32_t elapsed = now() - lastFrameTime_;
    if (elapsed < 1) elapsed = 1;
    while (elapsed < target) {
        sleep1ms();
        elapsed = now() - lastFrameTime_;
    }
    capCarry_ = capCarry_ + period - float(elapsed);
}
