// The pointer: the pointer list of the pointers scene, the name chosen each
// frame, Current_pointer with its change hook, and the system cursor's display
// counter in both pointer modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kwindow.h"
#include "scene/scene_world.h"

namespace {

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointers = scenes.topScene("pointers");
        // Content comes from the elements made here, not from a scene file.
        pointers->loaded = pointers->prepared = true;
        for (const char* name : {"pointer_click", "pointer_look", "paused"}) {
            scenes.world.createElement(pointers, nullptr, intern(name));
        }
        scenes.run(
            pointers,
            "fun on_pointer_changed {\n    print now #Current_pointer was #Prev_pointer\n}\n");
        // Splash slot 1 has an image (its record exists, the file does not).
        world().resources().getTexture("splash.png", false, false);
        world().startup().setSplashImages({intern("splash.png")});
        world().pointer().createPointers(nullptr);
        world().initialize(true);
        world().startup().setStage(HoStage::kPlaying);
        hall = scenes.topScene("hall");
        scenes.playScene(hall);
    }

    HoWorld& world() { return scenes.world; }

    // A global variable's cell, created when missing.
    HoValue& global(const char* name) {
        return *findVariable(world().runtime()->globalScript.get(), HO_KIND_PLAIN, intern(name),
                             nullptr, nullptr, true);
    }

    std::string chosen() { return world().pointer().choosePointerName()->name; }

    // Shows splash slot 1 with `ticks` logic steps counted.
    void showSplash(int32_t ticks) {
        world().startup().setStage(HoStage::kSplash);
        world().startup().stepSplash(ticks - world().startup().splashTicks());
    }

    SceneWorld scenes;
    HoScene* pointers = nullptr;
    HoScene* hall = nullptr;
};

TEST_F(PointerTest, PointerElementsBecomeTheListByTheirShortNames) {
    ASSERT_EQ(world().pointer().pointers().size(), 2u);
    EXPECT_STREQ(world().pointer().pointers()[0].name->name, "click");
    EXPECT_STREQ(world().pointer().pointers()[1].name->name, "look");
    EXPECT_TRUE(world().pointer().pointers()[0].element->pointerImage);
    EXPECT_EQ(world().pointer().pointers()[0].cursor, nullptr);  // no window, no system cursor
    EXPECT_FALSE(pointers->findElement(intern("paused"))->pointerImage);
}

TEST_F(PointerTest, ChoosesWaitClickOrNoneByTheWorldsState) {
    EXPECT_EQ(chosen(), "click");
    global("Pointer") = intern("look")->asValue;
    EXPECT_EQ(chosen(), "look");
    global("Pointer") = intern("nothing")->asValue;  // not a pointer of the list
    EXPECT_EQ(chosen(), "click");
    global("WAITING") = numberValue(1);
    EXPECT_EQ(chosen(), "wait");
    global("WAITING") = numberValue(0);

    ASSERT_EQ(world().flow().playScene(), hall);
    hall->variable(HO_SV_NO_POINTER) = numberValue(1);
    EXPECT_EQ(chosen(), "");
    hall->variable(HO_SV_NO_POINTER) = numberValue(0);
    hall->variable(HO_SV_CLOSE_TIME) = numberValue(0.01f);
    world().flow().gotoScene(scenes.topScene("cellar"), nullptr, 0);
    for (int i = 0; i < 10 && !world().flow().switchPending(); ++i) world().step();
    ASSERT_TRUE(world().flow().switchPending());
    EXPECT_EQ(chosen(), "");
    world().input().setPaused(true);
    EXPECT_EQ(chosen(), "click");
    world().input().setPaused(false);
    global("WAITING") = numberValue(0);  // the goto keeps the player waiting

    struct StageCase {
        HoStage stage;
        const char* name;
    } const loadingCases[] = {{HoStage::kCompilation, ""}, {HoStage::kContinuePrompt, "click"}};
    for (const StageCase& c : loadingCases) {
        world().startup().setStage(c.stage);
        EXPECT_EQ(chosen(), c.name) << "stage " << int32_t(c.stage);
    }
    struct SplashCase {
        int32_t ticks;
        const char* name;
    } const splashCases[] = {{99, "wait"}, {100, "click"}, {299, "click"}, {300, "wait"}};
    for (const SplashCase& c : splashCases) {
        showSplash(c.ticks);
        EXPECT_EQ(chosen(), c.name) << "tick " << c.ticks;
    }
}

TEST_F(PointerTest, CurrentPointerFollowsTheChoiceAndReportsChanges) {
    world().pointer().showPointer(nullptr, {});
    scenes.lines.clear();
    world().pointer().showPointer(nullptr, {});  // unchanged: no call
    global("Pointer") = intern("look")->asValue;
    world().pointer().showPointer(nullptr, {});
    EXPECT_EQ(scenes.lines, (std::vector<std::string>{"now look was click"}));
}

TEST_F(PointerTest, SystemCursorModeShowsTheCursorOnlyForAVisiblePointer) {
    KWindow window(nullWindowBackend());
    ASSERT_TRUE(window.create(1280, 768, 1280, 768, "pointer", 0));
    setSystemCursorCounter(-1);
    HoPointerDisplay display;
    display.systemCursor = true;
    world().pointer().showPointer(&window, display);
    EXPECT_EQ(systemCursorCounter(), 0);
    EXPECT_FALSE(gameHidesCursor());

    // Hidden by the game's settings: no cursor in either mode.
    display.hidden.push_back(intern("click"));
    world().pointer().showPointer(&window, display);
    EXPECT_EQ(systemCursorCounter(), -1);
    EXPECT_TRUE(gameHidesCursor());

    // The drawn pointer keeps the system cursor hidden.
    setSystemCursorCounter(0);
    world().pointer().showPointer(&window, HoPointerDisplay{});
    EXPECT_EQ(systemCursorCounter(), -1);

    // Over the window frame the system cursor is left as it is.
    setSystemCursorCounter(0);
    window.cursorShownOverFrame = true;
    world().pointer().showPointer(&window, HoPointerDisplay{});
    EXPECT_EQ(systemCursorCounter(), 0);
}

}  // namespace
