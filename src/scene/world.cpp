// HoWorld: game clock, logic-step count and start-up stages.
#include "scene/world.h"

#include <cmath>

#include "script/value.h"

void HoWorld::initialize(bool firstWorld) {
    inputEnabled = true;
    active = true;
    wasActive = true;
    stage = firstWorld ? kStageSplash : kStageFirstLoading;
}

double HoWorld::speed() const {
    if (!engineSpeed || engineSpeed->type != HoValueType::number) return 1.0;
    // Game time never runs backwards: a negative speed stops the clock.
    return engineSpeed->number > 0 ? double(engineSpeed->number) : 0.0;
}

int32_t HoWorld::update(double averageFrameTime) {
    const double elapsed = averageFrameTime > 0 ? averageFrameTime : kDefaultFrameMs;
    const double old = gameClock;
    gameClock = old + elapsed * speed();
    const int32_t steps = int32_t(std::floor(gameClock / kStepMs) - std::floor(old / kStepMs));

    if (stage >= kStageSplash) {
        if (!paused) splashTicks += steps;
        stepSplash();
        return 0;
    }
    if (stage > kStagePlaying) {
        stepLoading();
        return 0;
    }
    // The frame in which the game went to the background still runs one step.
    if (paused && !active && wasActive) {
        step();
        return 1;
    }
    for (int32_t i = 0; i < steps; ++i) step();
    return steps;
}

void HoWorld::step() { ++tickCount; }

void HoWorld::stepSplash() { stage = kStageFirstLoading; }

void HoWorld::stepLoading() { stage = kStagePlaying; }
