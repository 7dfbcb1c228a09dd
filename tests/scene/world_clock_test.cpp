// The world's game clock: logic steps from frame time and engine_speed.
#include <gtest/gtest.h>

#include "media/resource_cache.h"
#include "scene/world.h"
#include "script/compiler.h"
#include "script/symbol.h"
#include "script/value.h"

namespace {

void startPlaying(HoWorld& world) {
    world.initialize(true);
    world.startup().setStage(HoStage::kPlaying);
}

}  // namespace

TEST(WorldClock, FirstFrameWithoutHistoryRunsOneStep) {
    HoWorld world;
    startPlaying(world);
    EXPECT_EQ(world.update(0), 1);
    EXPECT_NEAR(world.gameClock(), 1000.0 / 60.0, 1e-9);
}

TEST(WorldClock, SixtyFramesPerSecondGiveOneHundredStepsPerSecond) {
    HoWorld world;
    startPlaying(world);
    int total = 0;
    for (int frame = 0; frame < 600; ++frame) {
        const int steps = world.update(1000.0 / 60.0);
        EXPECT_TRUE(steps == 1 || steps == 2) << frame;
        total += steps;
    }
    EXPECT_NEAR(total, 1000, 1);
    EXPECT_EQ(world.tickCount(), total);
}

TEST(WorldClock, EngineSpeedScalesTheClock) {
    struct Case {
        HoValue speed;
        int stepsIn100Frames;
    };
    const Case cases[] = {
        {{HoValueType::number, 0.0f, nullptr}, 0},
        {{HoValueType::number, 2.0f, nullptr}, 200},
        {{HoValueType::number, -1.0f, nullptr}, 0},   // time never runs backwards
        {{HoValueType::string, 5.0f, nullptr}, 100},  // not a number: speed 1
    };
    for (const Case& c : cases) {
        HoWorld world;
        world.initializeScripts();
        startPlaying(world);
        *findVariable(world.runtime()->globalScript.get(), HO_KIND_PLAIN, intern("engine_speed"),
                      nullptr, nullptr, false) = c.speed;
        int total = 0;
        for (int frame = 0; frame < 100; ++frame) total += world.update(10.0);
        EXPECT_EQ(total, c.stepsIn100Frames);
        EXPECT_GE(world.gameClock(), 0);
    }
}

TEST(WorldClock, GoingToTheBackgroundRunsExactlyOneStep) {
    HoWorld world;
    startPlaying(world);
    world.input().setActive(false);
    world.input().setPaused(true);
    EXPECT_EQ(world.update(50), 1);  // 5 boundaries crossed, yet one step
}

TEST(WorldClock, SplashCountsTicksUnlessPaused) {
    HoWorld world;
    // A slot with an image stays on screen while its ticks are counted; the
    // image's record exists, so the slot keeps it though the file is missing.
    world.resources().getTexture("splash.png", false, false);
    world.startup().setSplashImages({intern("splash.png")});
    world.initialize(true);
    world.input().setPaused(true);
    world.update(30);
    EXPECT_EQ(world.startup().splashTicks(), 0);
    world.startup().setStage(HoStage::kSplash);
    world.input().setPaused(false);
    world.update(30);
    EXPECT_EQ(world.startup().splashTicks(), 3);

    HoWorld second;
    second.initialize(false);
    EXPECT_EQ(second.startup().stage(), HoStage::kReleaseSplash);
}
