// The world's flow as plain calls: the camera zoom into a goto's element, the
// input edges the logic steps read, and the busy list. Whole games exercising
// the flow end to end live in tests/data/games/run.
#include <gtest/gtest.h>

#include "scene/scene_update.h"
#include "scene_world.h"

namespace {

class WorldFlowTest : public ::testing::Test {
protected:
    WorldFlowTest() {
        hall = w.topScene("hall");
        cellar = w.topScene("cellar");
        door = w.world.createElement(hall, nullptr, intern("door"));
        hall->updateOrder.push_back(door);
    }

    // Makes `scene` the play scene, fully faded in.
    void play(HoScene* scene) {
        w.world.flow().gotoScene(scene, nullptr, 0);
        for (int i = 0; i < 60 && (w.world.flow().transition() != HoTransition::kIdle || w.world.flow().playScene() != scene); ++i) {
            w.world.step();
        }
        ASSERT_EQ(w.world.flow().playScene(), scene);
        ASSERT_EQ(w.world.flow().transition(), HoTransition::kIdle);
    }

    SceneWorld w;
    HoScene* hall = nullptr;
    HoScene* cellar = nullptr;
    HoElement* door = nullptr;
};

TEST_F(WorldFlowTest, GotoZoomsIntoItsElementWhileFadingOut) {
    play(hall);
    // The door stands right of and below the centre; a zoom of 2 mirrors that
    // point about the centre at the end of the fade-out.
    door->baseX = 840;
    door->baseY = 484;
    hall->variables[HO_SV_CLOSE_TIME] = HoValue{HoValueType::number, 1, nullptr};
    w.world.step();
    w.world.flow().gotoScene(cellar, door, 0);
    while (w.world.flow().sceneFade() > 0.5f + 1e-4f) w.world.step();
    ASSERT_NEAR(w.world.flow().sceneFade(), 0.5f, 1e-4f);
    EXPECT_NEAR(hall->zoomScale, 1.5f, 1e-4f);
    // Halfway between the centre and the mirrored point (440, 284).
    EXPECT_NEAR(hall->zoomCentreX, 540, 1e-3);
    EXPECT_NEAR(hall->zoomCentreY, 334, 1e-3);
}

TEST_F(WorldFlowTest, GotoToThePendingSceneIsIgnored) {
    play(hall);
    hall->variables[HO_SV_CLOSE_TIME] = HoValue{HoValueType::number, 0.2f, nullptr};
    w.world.flow().gotoScene(cellar, nullptr, 0);
    for (int i = 0; i < 5; ++i) w.world.step();
    const float fade = w.world.flow().sceneFade();
    w.world.flow().gotoScene(cellar, nullptr, 0);  // would restart the fade-out
    EXPECT_FLOAT_EQ(w.world.flow().sceneFade(), fade);
    for (int i = 0; i < 40; ++i) w.world.step();
    EXPECT_EQ(w.world.flow().playScene(), cellar);
}

TEST(WorldInput, EdgesLastUntilTheEndOfTheNextStep) {
    SceneWorld w;
    HoWorld& world = w.world;
    KInputSample down;
    down.buttons[0] = true;
    down.keys[26] = true;
    const KInputSample up;

    // Down and up between two steps: both edges reach the next step.
    world.input().pollInput(down);
    world.input().pollInput(up);
    EXPECT_TRUE(world.input().state().buttonPressed[0]);
    EXPECT_TRUE(world.input().state().buttonReleased[0]);
    EXPECT_TRUE(world.input().state().keyPressed[26]);
    world.input().clearInputEdges();
    EXPECT_FALSE(world.input().state().buttonPressed[0]);
    EXPECT_FALSE(world.input().state().buttonReleased[0]);
    EXPECT_FALSE(world.input().state().buttonDown[0]);

    // Held over several polls: one press, then nothing until it goes up.
    world.input().pollInput(down);
    world.input().clearInputEdges();
    world.input().pollInput(down);
    EXPECT_FALSE(world.input().state().buttonPressed[0]);
    EXPECT_TRUE(world.input().state().buttonDown[0]);
    EXPECT_TRUE(world.input().consumeLeftPress() == false);
    world.input().pollInput(up);
    EXPECT_TRUE(world.input().state().buttonReleased[0]);
}

TEST(WorldInput, PointerIsTakenInWholeLogicalPixels) {
    SceneWorld w;
    KInputSample sample;
    sample.x = 100.75f;
    sample.y = 20.5f;
    w.world.input().pollInput(sample);
    EXPECT_EQ(w.world.input().state().x, 100);
    EXPECT_EQ(w.world.input().state().y, 20);
}

TEST(WorldBusyList, KeepsOneEntryPerKeyAndAtMost256) {
    HoBusyList list;
    int key = 0;
    list.add(HoBusyEntry{nullptr, "FADE", nullptr, nullptr, &key});
    list.add(HoBusyEntry{nullptr, "FADING", nullptr, nullptr, &key});
    list.add(HoBusyEntry{nullptr, "GOTO", nullptr, nullptr, nullptr});
    list.add(HoBusyEntry{nullptr, "GOTO", nullptr, nullptr, nullptr});
    EXPECT_EQ(list.count(), 3);
    for (int i = 0; i < 300; ++i) list.add(HoBusyEntry{nullptr, "OPEN", nullptr, nullptr, nullptr});
    EXPECT_EQ(list.count(), HoBusyList::kCapacity);
}

}  // namespace
