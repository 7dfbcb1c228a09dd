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
        world().createPointers(nullptr);
        world().stage = HoWorld::kStagePlaying;
        world().playScene = scenes.topScene("hall");
    }

    HoWorld& world() { return scenes.world; }

    // A global variable's cell, created when missing.
    HoValue& global(const char* name) {
        return *findVariable(world().runtime()->globalScript.get(), HO_KIND_PLAIN, intern(name),
                             nullptr, nullptr, true);
    }

    std::string chosen() { return world().choosePointerName()->name; }

    SceneWorld scenes;
    HoScene* pointers = nullptr;
};

TEST_F(PointerTest, PointerElementsBecomeTheListByTheirShortNames) {
    ASSERT_EQ(world().pointers().size(), 2u);
    EXPECT_STREQ(world().pointers()[0].name->name, "click");
    EXPECT_STREQ(world().pointers()[1].name->name, "look");
    EXPECT_TRUE(world().pointers()[0].element->pointerImage);
    EXPECT_EQ(world().pointers()[0].cursor, nullptr);  // no window, no system cursor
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

    world().playScene->variable(HO_SV_NO_POINTER) = numberValue(1);
    EXPECT_EQ(chosen(), "");
    world().playScene->variable(HO_SV_NO_POINTER) = numberValue(0);
    world().switchPending = true;
    EXPECT_EQ(chosen(), "");
    world().playScene = nullptr;
    world().paused = true;
    EXPECT_EQ(chosen(), "click");
    world().paused = false;

    struct StageCase {
        int32_t stage, splashTicks;
        const char* name;
    } const cases[] = {
        {5, 0, ""}, {11, 0, "click"}, {100, 99, "wait"}, {100, 100, "click"}, {102, 300, "wait"},
    };
    for (const StageCase& c : cases) {
        world().stage = c.stage;
        world().splashTicks = c.splashTicks;
        EXPECT_EQ(chosen(), c.name) << "stage " << c.stage << ", tick " << c.splashTicks;
    }
}

TEST_F(PointerTest, CurrentPointerFollowsTheChoiceAndReportsChanges) {
    world().showPointer(nullptr, {});
    scenes.lines.clear();
    world().showPointer(nullptr, {});  // unchanged: no call
    global("Pointer") = intern("look")->asValue;
    world().showPointer(nullptr, {});
    EXPECT_EQ(scenes.lines, (std::vector<std::string>{"now look was click"}));
}

TEST_F(PointerTest, SystemCursorModeShowsTheCursorOnlyForAVisiblePointer) {
    KWindow window(nullWindowBackend());
    ASSERT_TRUE(window.create(1280, 768, 1280, 768, "pointer", 0));
    setSystemCursorCounter(-1);
    HoPointerDisplay display;
    display.systemCursor = true;
    world().showPointer(&window, display);
    EXPECT_EQ(systemCursorCounter(), 0);
    EXPECT_FALSE(gameHidesCursor());

    // Hidden by the game's settings: no cursor in either mode.
    display.hidden.push_back(intern("click"));
    world().showPointer(&window, display);
    EXPECT_EQ(systemCursorCounter(), -1);
    EXPECT_TRUE(gameHidesCursor());

    // The drawn pointer keeps the system cursor hidden.
    setSystemCursorCounter(0);
    world().showPointer(&window, HoPointerDisplay{});
    EXPECT_EQ(systemCursorCounter(), -1);

    // Over the window frame the system cursor is left as it is.
    setSystemCursorCounter(0);
    window.cursorShownOverFrame = true;
    world().showPointer(&window, HoPointerDisplay{});
    EXPECT_EQ(systemCursorCounter(), 0);
}

}  // namespace
