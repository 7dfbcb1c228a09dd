// Pointer interaction in a played scene: which element under the pointer a task
// acts on, clicks, drags and hovering, uses of a taken object, clicks on
// nothing and while the game waits, the taken object at the pointer, the take
// and untake commands, and bad input that must hit nothing and stop nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/hit_test.h"
#include "scene/scene_loader.h"
#include "scene/scene_update.h"
#include "scene_world.h"

namespace {

using Lines = std::vector<std::string>;

// The hall, relative to the screen centre (640, 384); an element without X or Y
// lines would stand at the default 640 of its own. Depth: smaller Z is nearer.
constexpr const char* kHallScene =
    "V 1\n"
    // front has no task and lies over near and far: it must not block them.
    "O front\nD 200 200\nX 1\nK -400\nY 1\nK -200\nZ 1\nK -10\n"
    "O far\nD 100 100\nX 1\nK -400\nY 1\nK -200\nZ 1\nK 5\n"
    "O near\nD 100 100\nX 1\nK -400\nY 1\nK -200\n"
    // Equal depth: the earlier one stays in front.
    "O twin_a\nD 60 60\nX 1\nK 0\nY 1\nK -200\n"
    "O twin_b\nD 60 60\nX 1\nK 0\nY 1\nK -200\n"
    // The lever is hit through its hotspot element, the spot.
    "O lever\nD 40 40\nX 1\nK 400\nY 1\nK -200\n"
    "O spot\nD 20 20\nX 1\nK 400\nY 1\nK 0\n"
    // The curtain is hit only inside its crop element crop_window.
    "O crop_window\nD 100 100\nX 1\nK -400\nY 1\nK 100\n"
    "O curtain\nD 100 100\nX 1\nK -350\nY 1\nK 100\n"
    "C crop_window\nc curtain\n"
    // A bar turned by 90 degrees whose polygon lies 20..40 along its own x axis.
    "O plate\nD 100 20\nX 1\nK 0\nY 1\nK 100\nA 1\nK 90\n"
    "q 1\nQ 4\nu 20\nv 5\nu 20\nv -5\nu 40\nv -5\nu 40\nv 5\n"
    "O coin\nD 20 20\nX 1\nK -300\nY 1\nK 250\n"
    "O key\nD 30 30\nX 1\nK -200\nY 1\nK 250\n"
    "O chest\nD 40 40\nX 1\nK 0\nY 1\nK 250\n"
    "O lock\nD 40 40\nX 1\nK 200\nY 1\nK 250\n"
    "O dragger\nD 60 60\nX 1\nK -500\nY 1\nK 250\n"
    "O hoverbox\nD 60 60\nX 1\nK 500\nY 1\nK 250\n"
    "O door\nD 60 60\nX 1\nK 500\nY 1\nK -300\n"
    "O shelf\nD 60 60\nX 1\nK -500\nY 1\nK -300\n";

constexpr const char* kHallScript = R"(
init {
    set $lever.hotspot $spot
    enable @near_task
    enable @far_task
    enable @twin_a_task
    enable @twin_b_task
    enable @lever_task
    enable @curtain_task
    enable @plate_task
    enable @lock_task
    enable @chest_look
    enable @chest_open
    enable @drag_task
    enable @hover_task
    enable @door_way
    enable @shelf_first
    enable @shelf_second
}
action near_task "" $near { do { print near } }
action far_task "" $far { do { print far } }
action twin_a_task "" $twin_a { do { print twin_a } }
action twin_b_task "" $twin_b { do { print twin_b } }
action lever_task "" $lever { do { print lever } }
action curtain_task "" $curtain { do { print curtain } }
action plate_task "" $plate { do { print plate } }
action lock_task "" $lock $key { do { print unlocked #^ } }
action chest_look "" $chest { do { print chest looked } }
action chest_open "" $chest $key { do { print chest opened } }
action drag_task "" $dragger {
    do on drag { print dragging }
}
action hover_task look $hoverbox {
    fun .on_hover_begin { print begin }
    fun .on_hovering %last { print hovering %last }
    fun .on_hover_end { print end }
    do { print hoverbox }
}
action door_way way $door +cellar { do { print way } }
action shelf_first "" $shelf { do { print shelf first } }
action shelf_second "" $shelf { do { print shelf second } }
on !take_key_1 { take $key 1 }
on !take_key_0 { take $key 0.4 }
on !take_coin { take $coin 0.6 }
on !take_number { take 5 1 }
on !untake { untake }
)";

constexpr const char* kRootScript = R"(
fun on_dummy_click { print dummy }
fun on_waiting_click { print waiting }
fun on_invalid_use { print invalid }
fun on_object_taken %flag { print taken %flag }
fun on_object_untaken %flag { print untaken %flag }
)";

// Screen points (the centre of each element unless said otherwise).
constexpr HoPoint kNear{240, 184};
constexpr HoPoint kTwins{640, 184};
constexpr HoPoint kLever{1040, 184};
constexpr HoPoint kSpot{1040, 384};
constexpr HoPoint kNothing{640, 300};
constexpr HoPoint kCoin{340, 634};
constexpr HoPoint kKey{440, 634};
constexpr HoPoint kChest{640, 634};
constexpr HoPoint kLock{840, 634};
constexpr HoPoint kDragger{140, 634};
constexpr HoPoint kHoverbox{1140, 634};
constexpr HoPoint kDoor{1140, 84};
constexpr HoPoint kShelf{140, 84};

class PointerInteractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        hall = w.topScene("hall");
        cellar = w.topScene("cellar");
        readSceneText(hall, hall, kHallScene, "hall.scene", true);
        for (HoElement* e : hall->elements) hall->updateOrder.push_back(e);
        hall->loaded = true;
        prepareScene(hall);
        ASSERT_TRUE(w.run(world().rootScene(), kRootScript).empty());
        ASSERT_EQ(w.run(hall, kHallScript), Lines{});
        world().pointer().lookupRootFunctions();
        world().initialize(false);
        world().startup().setStage(HoStage::kPlaying);
        w.playScene(hall);
        const HoWorldFlow& flow = world().flow();
        ASSERT_EQ(flow.playScene(), hall);
        ASSERT_FALSE(flow.waiting());
    }

    HoWorld& world() { return w.world; }
    HoElement* element(const char* name) { return hall->findElement(intern(name)); }
    HoTask* task(const char* name) {
        const HoValue* value =
            findVariable(hall->script, HO_KIND_TASK, intern(name), nullptr, nullptr, false);
        return value != nullptr ? static_cast<HoTask*>(value->object) : nullptr;
    }
    const HoPointerState& pointer() { return world().pointer().state(); }
    HoValue& global(const char* name) {
        return *findVariable(world().runtime()->globalScript.get(), HO_KIND_PLAIN, intern(name),
                             nullptr, nullptr, true);
    }

    // The mouse as the next frame samples it.
    void mouse(HoPoint p, bool left, bool right = false) {
        KInputSample sample;
        sample.x = p.x;
        sample.y = p.y;
        sample.buttons[0] = left;
        sample.buttons[1] = right;
        world().input().pollInput(sample);
    }
    // One logic step; the lines the scripts printed in it.
    Lines step() {
        w.lines.clear();
        world().step();
        return w.lines;
    }
    // Press (one step) and release (one step) at `p`; everything printed.
    Lines click(HoPoint p) {
        mouse(p, true);
        Lines lines = step();
        mouse(p, false);
        const Lines after = step();
        lines.insert(lines.end(), after.begin(), after.end());
        return lines;
    }
    Lines fire(const char* signal) { return w.fire(hall, signal); }
    static void complete(HoTask* task) { setTaskState(task, HO_TASK_COMPLETED); }
    void take(const char* name) { world().pointer().takeObject(element(name)->self, 1); }
    // Keeps the game waiting in the next step.
    void busy() { world().flow().addBusy(hall, "ANIMATE", hall->name, nullptr, nullptr); }

    SceneWorld w;
    HoScene* hall = nullptr;
    HoScene* cellar = nullptr;
};

TEST_F(PointerInteractionTest, TheNearestElementWithATaskIsHit) {
    EXPECT_EQ(click(kNear), Lines{"near"});
    EXPECT_EQ(pointer().target(HoTargetKind::kClick).element, element("near"));
    EXPECT_EQ(click(kTwins), Lines{"twin_a"});
    // Without the nearer task the one behind it is hit.
    element("near")->visible = false;
    EXPECT_EQ(click(kNear), Lines{"far"});
    element("twin_a")->visible = false;
    EXPECT_EQ(click(kTwins), Lines{"twin_b"});
}

TEST_F(PointerInteractionTest, HotspotCropAndTurnedPolygonDecideTheHit) {
    const struct {
        HoPoint at;
        const char* printed;
    } cases[] = {
        {kSpot, "lever"},        // the lever's hotspot element
        {kLever, "dummy"},       // the lever itself is not its shape
        {{260, 484}, "curtain"}, // inside the crop element too
        {{320, 484}, "dummy"},   // on the curtain, outside its crop element
        {{640, 454}, "plate"},   // the polygon turned up by 90 degrees
        {{670, 484}, "dummy"},   // where it would lie unturned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(click(c.at), Lines{c.printed}) << c.at.x << "," << c.at.y;
    }
}

// A drag starts once the pointer has moved more than 10 pixels in x or y from
// where the left button went down.
TEST_F(PointerInteractionTest, DraggingStartsBeyondTenPixels) {
    const struct {
        float dx, dy;
        bool drags;
    } cases[] = {{10, 0, false}, {0, 10, false}, {11, 0, true}, {0, -11, true}, {-10, 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        mouse(kDragger, true);
        step();
        mouse({kDragger.x + c.dx, kDragger.y + c.dy}, true);
        const Lines lines = step();
        EXPECT_EQ(pointer().dragging, c.drags);
        EXPECT_EQ(lines, c.drags ? Lines{"dragging"} : Lines{});
        mouse(kDragger, false);
        step();
        EXPECT_FALSE(pointer().dragging);
    }
}

TEST_F(PointerInteractionTest, HoveringBeginsGoesOnAndEnds) {
    mouse(kHoverbox, false);
    EXPECT_EQ(step(), (Lines{"begin", "hovering 0"}));
    EXPECT_EQ(pointer().hoveredElement, element("hoverbox"));
    EXPECT_EQ(world().pointer().choosePointerName()->name, std::string("look"));
    EXPECT_EQ(step(), Lines{"hovering 0"});
    mouse(kNothing, false);
    EXPECT_EQ(step(), (Lines{"hovering 1", "end"}));
    EXPECT_EQ(pointer().hoveredElement, nullptr);
    EXPECT_EQ(world().pointer().choosePointerName()->name, std::string("click"));
    EXPECT_EQ(step(), Lines{});
}

TEST_F(PointerInteractionTest, WhileWaitingNoTaskRunsAndClicksAreWaitingClicks) {
    busy();
    mouse(kNear, true);
    EXPECT_EQ(step(), Lines{"waiting"});
    mouse(kNear, false);
    step();
    // A taken object stays taken, and the click stays a waiting click.
    take("key");
    busy();
    mouse(kNothing, true);
    EXPECT_EQ(step(), Lines{"waiting"});
    EXPECT_EQ(pointer().takenElement, element("key"));
}

TEST_F(PointerInteractionTest, UsesFireWithTheRightObjectOnly) {
    take("key");
    EXPECT_EQ(click(kLock), Lines{"unlocked $hall:key"});
    take("coin");
    EXPECT_EQ(click(kLock), Lines{"invalid"});
    EXPECT_EQ(pointer().takenElement, element("coin"));  // an invalid use keeps it
    world().pointer().dropTakenObject();
    // With nothing taken a use alone is an invalid use; an element that can
    // also be clicked is clicked.
    EXPECT_EQ(click(kLock), Lines{"invalid"});
    EXPECT_EQ(click(kChest), Lines{"chest looked"});
    take("key");
    EXPECT_EQ(world().pointer().choosePointerName()->name, std::string("click"));
    mouse(kChest, false);
    step();
    EXPECT_EQ(world().pointer().choosePointerName()->name, std::string("use"));
    EXPECT_EQ(click(kChest), Lines{"chest opened"});
}

TEST_F(PointerInteractionTest, AClickOnNothingDropsTheTakenObjectOnly) {
    take("key");
    mouse(kNothing, true);
    EXPECT_EQ(step(), Lines{"untaken 0"});
    EXPECT_EQ(pointer().takenElement, nullptr);
    EXPECT_EQ(global("Taken_object").type, HoValueType::none);
    EXPECT_EQ(elementOf(global("Old_taken_object")), element("key"));
    mouse(kNothing, false);
    step();
    EXPECT_EQ(global("Old_taken_object").type, HoValueType::none);
    EXPECT_EQ(click(kNothing), Lines{"dummy"});
}

TEST_F(PointerInteractionTest, WaysLeadToScenesThatAreNotBlocked) {
    EXPECT_EQ(click(kDoor), Lines{"way"});
    cellar->variable(HO_SV_IS_BLOCKED) = numberValue(1);
    EXPECT_EQ(click(kDoor), Lines{"dummy"});
    *task("door_way")->properties.findProperty(intern("is_forced_task"), true) = numberValue(1);
    EXPECT_EQ(click(kDoor), Lines{"way"});
}

TEST_F(PointerInteractionTest, ForcedTasksAndBlockersGateTheClick) {
    global("forced_task") = task("far_task")->asValue;
    EXPECT_EQ(click(kNear), Lines{"far"});  // near may not react: far behind it is hit
    *task("near_task")->properties.findProperty(intern("is_forced_task"), true) = numberValue(1);
    EXPECT_EQ(click(kNear), Lines{"near"});
    global("forced_task") = kNoneValue;
    // A blocker that is still enabled holds the task back, also where another
    // task of the same element is clicked.
    task("near_task")->blocker = task("twin_a_task")->asValue;
    EXPECT_EQ(click(kNear), Lines{"far"});
    EXPECT_EQ(click(kShelf), Lines{"shelf first"});
    task("shelf_first")->blocker = task("twin_a_task")->asValue;
    EXPECT_EQ(click(kShelf), Lines{"shelf second"});
    complete(task("twin_a_task"));
    EXPECT_EQ(click(kShelf), Lines{"shelf first"});
}

// A menu opened in an overlay slot over the play scene takes the pointer.
TEST_F(PointerInteractionTest, AMenuOverThePlaySceneTakesThePointer) {
    HoScene* menu = world().createScene(HoSceneSetup{"data/_interface/menu", "menu"});
    readSceneText(menu, menu, "O button\nD 100 100\nX 1\nK -400\nY 1\nK -200\n", "menu.scene",
                  true);
    for (HoElement* e : menu->elements) menu->updateOrder.push_back(e);
    menu->loaded = true;
    prepareScene(menu);
    w.run(menu, "init { enable @press }\naction press \"\" $button { do { print button } }\n");
    menu->variable(HO_SV_LAYER) = numberValue(2);
    world().flow().openScene(menu);
    for (int i = 0; i < 100 && world().flow().zoomSlots()[2].level < 1; ++i) step();
    step();
    ASSERT_EQ(world().flow().activeScene(), menu);
    EXPECT_EQ(click(kNear), Lines{"button"});
    EXPECT_EQ(click(kTwins), Lines{"dummy"});  // the hall's tasks wait under the menu
}

TEST_F(PointerInteractionTest, TheTakenObjectFollowsThePointer) {
    HoElement* key = element("key");
    const float z = numberOr(key->absZ, 0);
    mouse({500, 300}, false);
    step();
    take("key");
    step();
    EXPECT_FLOAT_EQ(numberOr(key->absX, 0), 500);
    EXPECT_FLOAT_EQ(numberOr(key->absY, 0), 300);
    EXPECT_FLOAT_EQ(numberOr(key->absZ, 0), z - 10000);
    world().pointer().dropTakenObject();
    step();
    EXPECT_FLOAT_EQ(numberOr(key->absX, 0), kKey.x);

    // Not centred: the element keeps its place relative to the pointer.
    *key->properties.findProperty(intern("Taken_no_center_on_pointer"), true) = numberValue(1);
    take("key");
    EXPECT_FLOAT_EQ(pointer().grabOffsetX, kKey.x - 500);
    EXPECT_FLOAT_EQ(pointer().grabOffsetY, kKey.y - 300);
    mouse({530, 320}, false);
    step();
    EXPECT_FLOAT_EQ(numberOr(key->absX, 0), kKey.x + 30);
    EXPECT_FLOAT_EQ(numberOr(key->absY, 0), kKey.y + 20);
}

TEST_F(PointerInteractionTest, TakeAndUntakeCommands) {
    const struct {
        const char* signal;
        Lines printed;
    } cases[] = {
        {"take_key_1", {"taken 1"}},
        {"take_coin", {"untaken 0", "taken 1"}},  // the flag is rounded
        {"take_key_0", {"untaken 0", "taken 0"}},
        {"take_number", {}},                      // neither element nor item
        {"untake", {"untaken 0"}},
        {"untake", {}},                           // nothing taken
    };
    for (const auto& c : cases) EXPECT_EQ(fire(c.signal), c.printed) << c.signal;
    EXPECT_EQ(elementOf(global("Old_taken_object")), element("key"));
    fire("take_coin");
    EXPECT_EQ(elementOf(global("Taken_object")), element("coin"));
    w.lines.clear();
    world().pointer().dropTakenObject(true);  // the right button drops with 1
    EXPECT_EQ(w.lines, Lines{"untaken 1"});
}

TEST_F(PointerInteractionTest, BadInputHitsNothingAndStopsNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const HoPoint outside[] = {{-1, 184}, {1280, 184}, {240, 768}, {1e30f, 1e30f}, {-inf, 0}};
    for (const HoPoint& p : outside) {
        EXPECT_EQ(click(p), Lines{"dummy"}) << p.x << "," << p.y;
    }
    // A hotspot element and a crop element of another scene, or none at all.
    HoElement* stranger = w.world.createElement(cellar, nullptr, intern("stranger"));
    element("lever")->hotspot = stranger->self;
    element("curtain")->cropElement = stranger;
    element("near")->hotspot = HoValue{HoValueType::element, 0, nullptr};
    for (const HoPoint& p : {kSpot, kLever, HoPoint{260, 484}, kNear}) click(p);
    // Polygons of fewer than three points and a self-crossing one.
    HoScene* odd = w.topScene("odd");
    readSceneText(odd, odd,
                  "O pair\nD 40 40\nq 2\nQ 2\nu 1\nv 1\nu 2\nv 2\n"
                  "Q 4\nu -10\nv 10\nu 10\nv -10\nu 10\nv 10\nu -10\nv -10\n",
                  "odd.scene", true);
    for (HoElement* e : odd->elements) odd->updateOrder.push_back(e);
    odd->loaded = true;
    prepareScene(odd);
    HoElement* pair = odd->findElement(intern("pair"));
    ASSERT_NE(pair, nullptr);
    for (const HoHotspot* polygon : pair->hotspots) EXPECT_GE(polygon->pointCount, 3);
    for (const HoPoint& p : {HoPoint{640, 384}, HoPoint{645, 380}, HoPoint{700, 384}}) {
        (void)hitTest(pair, p);
    }
    EXPECT_EQ(click(kNear), Lines{"near"});
}

}  // namespace
