// The inventory bar: when it is wanted, its states and hooks, the slide-out
// area at the bottom edge, scrolling (buttons and bringing an item into
// view), the fading at the window's ends, the pointer's name over items,
// tooltips, and game.cfg values that must be clamped, not trusted.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/ksystem.h"
#include "inventory_world.h"
#include "scene/world_hud.h"
#include "ui/localization.h"

namespace inventory_test {
namespace {

using InventoryBarTest = InventoryWorld;

// Screen points: the first two slots of the bar, the scroll buttons.
constexpr HoPoint kSlot0{360, 718};
// The second slot lies 80 to the right of the first, one slot width along the same row as the
// scroll buttons.
constexpr HoPoint kSlot1{440, 718};
constexpr HoPoint kRightButton{1060, 718};
constexpr HoPoint kLeftButton{220, 718};
// A point clear of the bar, the scroll buttons and the bottom slide-out area, used to move the
// pointer out of everything.
constexpr HoPoint kAway{640, 300};

// With the bar hidden, the area spans x 151 through 1130 and starts at y 728; with the bar out,
// its top edge rises by 100 to y 628. Whether a point is inside is read off
// force_inventory_timeout, which the pointer raises to 1 only inside the area.
TEST_F(InventoryBarTest, TheSlideOutAreaDependsOnWhetherTheBarIsOut) {
    const struct {
        HoPoint at;
        bool barOut;
        bool inside;
    } rows[] = {
        {{100, 760}, false, false},  {{150, 760}, false, false}, {{151, 760}, false, true},
        {{1130, 760}, false, true},  {{1131, 760}, false, false}, {{640, 727}, false, false},
        {{640, 728}, false, true},   {{640, 767}, false, true},   {{640, 628}, true, true},
        {{640, 627}, true, false},
    };
    // Held by reference, so each row's reset and read go straight to the global variable.
    HoValue& timeout = global("force_inventory_timeout");
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.at.x) + "," + std::to_string(row.at.y));
        // A bar that may not show stays hidden while the area is tested.
        global("force_inventory") = numberValue(row.barOut ? 1 : 0);
        // The scene's No_inventory flag is the opposite of force_inventory, so a row with the bar
        // hidden cannot have the bar slide in while its point is tested.
        hall->variables[HO_SV_NO_INVENTORY] = numberValue(row.barOut ? 0 : 1);
        mouse(kAway);
        // Three steps let the bar finish any slide, so the assertion sees a settled state.
        step(3);
        ASSERT_EQ(bar().barState(), row.barOut ? HoBarState::kShown : HoBarState::kHidden);
        // Cleared after settling so that only this row's single pointer step can set it.
        timeout = numberValue(0);
        mouse(row.at);
        step();
        EXPECT_FLOAT_EQ(numberOr(timeout, 0), row.inside ? 1.0f : 0.0f);
    }
}

TEST_F(InventoryBarTest, ThePointerNearTheBottomBringsTheBarOutUntilTheTimeoutRunsDown) {
    mouse({640, 760});
    // A pointer in the bottom area starts the slide in at once and reports it as one line.
    EXPECT_EQ(step(), Lines{"slidein"});
    EXPECT_EQ(bar().barState(), HoBarState::kSlidingIn);
    step();
    EXPECT_EQ(bar().barState(), HoBarState::kShown);
    mouse(kAway);
    HoValue& timeout = global("force_inventory_timeout");
    int steps = 0;
    float last = 1;
    // The 200-step cap ends the loop if the bar never leaves kShown.
    while (bar().barState() == HoBarState::kShown && steps < 200) {
        step();
        ++steps;
        if (bar().barState() == HoBarState::kShown) {
            // While the bar stays out, each step lowers the timeout by 0.01 from the 1 set on
            // entry.
            EXPECT_NEAR(last - timeout.number, 0.01f, 1e-5f);
        }
        last = timeout.number;
    }
    // 1 − 50 × 0.01 = 0.5, and at 0.5 the bar no longer counts as wanted, so it starts sliding out
    // on the fiftieth step.
    EXPECT_EQ(steps, 50);
    EXPECT_FLOAT_EQ(timeout.number, 0.5f);
    EXPECT_EQ(bar().barState(), HoBarState::kSlidingOut);
    EXPECT_EQ(w.lines, Lines{"slideout"});
    step();
    EXPECT_EQ(bar().barState(), HoBarState::kHidden);
    // Further down the timeout does not go.
    const float end = timeout.number;
    step(10);
    EXPECT_FLOAT_EQ(timeout.number, end);
}

// On a scene switch the bar is set hidden or shown directly, with a hide or show line, rather than
// sliding.
TEST_F(InventoryBarTest, TheBarIsDecidedAfterASceneSwitch) {
    w.lines.clear();
    w.playScene(cellar);
    EXPECT_EQ(w.lines, Lines{"hide"});
    EXPECT_EQ(bar().barState(), HoBarState::kHidden);
    global("force_inventory") = numberValue(1);
    w.lines.clear();
    w.playScene(hall);
    EXPECT_EQ(w.lines, Lines{"show"});
    EXPECT_EQ(bar().barState(), HoBarState::kShown);
}

// Each row changes one thing from a hall where nothing wants the bar.
TEST_F(InventoryBarTest, WhatWantsTheBar) {
    HoItem* key = item("item_key");
    // A held item alone does not want the bar, as the "nothing" row shows.
    script("pick_item ^item_key");
    const struct {
        const char* what;
        void (*change)(InventoryBarTest&);
        bool wanted;
    } rows[] = {
        {"nothing", [](InventoryBarTest&) {}, false},
        {"force_inventory", [](InventoryBarTest& t) { t.global("force_inventory") = numberValue(1); }, true},
        {"timeout above 0.5", [](InventoryBarTest& t) { t.global("force_inventory_timeout") = numberValue(0.51f); }, true},
        {"timeout at 0.5", [](InventoryBarTest& t) { t.global("force_inventory_timeout") = numberValue(0.5f); }, false},
        {"pickup hold", [](InventoryBarTest& t) { t.bar().setPickupHold(3); }, true},
        {"forced item", [](InventoryBarTest& t) { t.global("forced_item") = t.item("item_key")->self; }, true},
        {"forced task", [](InventoryBarTest& t) {
             t.global("force_inventory") = numberValue(1);
             // A forced task outweighs force_inventory.
             t.global("forced_task") = *findVariable(t.hall->script, HO_KIND_TASK, intern("shelf_look"), nullptr, nullptr, false);
         }, false},
        {"No_inventory", [](InventoryBarTest& t) {
             t.global("force_inventory") = numberValue(1);
             // The scene's No_inventory flag outweighs force_inventory.
             t.hall->variables[HO_SV_NO_INVENTORY] = numberValue(1);
         }, false},
        {"inventory_hidden", [](InventoryBarTest& t) {
             t.global("force_inventory") = numberValue(1);
             // The scene's inventory_hidden flag outweighs force_inventory.
             t.hall->variables[HO_SV_INVENTORY_HIDDEN] = numberValue(1);
         }, false},
        {"taken item", [](InventoryBarTest& t) { t.world().pointer().takeObject(t.item("item_key")->self, 1); }, true},
    };
    (void)key;
    // Every row starts from the same state: each input below is reset before the row's one change
    // is applied.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        global("force_inventory") = numberValue(0);
        global("force_inventory_timeout") = numberValue(0);
        global("forced_item") = kNoneValue;
        global("forced_task") = kNoneValue;
        hall->variables[HO_SV_NO_INVENTORY] = numberValue(0);
        hall->variables[HO_SV_INVENTORY_HIDDEN] = numberValue(0);
        bar().setPickupHold(0);
        row.change(*this);
        EXPECT_EQ(bar().shouldShowBar(), row.wanted);
        // Drops any taken object so it cannot carry into the next row.
        world().pointer().dropTakenObject();
    }
}

// Twelve items in the bar, eight shown.
class InventoryBarScrollTest : public InventoryWorld {
protected:
    // Set before SetUp so the base fixture creates eight extra items; with the four picked by
    // script the bar holds 12.
    InventoryBarScrollTest() { extraItems = 8; }
    void SetUp() override {
        InventoryWorld::SetUp();
        script("pick_item ^item_key\npick_item ^item_coin\npick_item ^item_box\npick_item ^gem");
        for (HoItem* i : extra) inventory().pickItem(i, 1);
        global("force_inventory") = numberValue(1);
        step(3);
        ASSERT_EQ(bar().barState(), HoBarState::kShown);
        // Twelve items against eight visible slots leave room to scroll by four.
        ASSERT_EQ(inventory().bar().size(), 12u);
    }
    // Steps until the scroll position reaches the first visible index.
    void settle() {
        // The scroll position moves toward the first visible index over several steps; equality
        // marks the end of the scroll.
        for (int i = 0; i < 200 && bar().scrollPosition() != float(bar().firstVisibleIndex()); ++i) {
            step();
        }
    }
};

// From index 0 only the right button shows. One step of 4 reaches index 4, the last window start
// for 12 items in 8 slots, so the right button then hides.
TEST_F(InventoryBarScrollTest, TheButtonsScrollByTheStepWithinTheBar) {
    EXPECT_FALSE(element(hud, "button_left")->visible);
    EXPECT_TRUE(element(hud, "button_right")->visible);
    EXPECT_EQ(click(kRightButton), (Lines{"scroll", "right"}));
    EXPECT_EQ(bar().firstVisibleIndex(), 4);
    // While the bar scrolls the buttons take no clicks.
    step();
    EXPECT_EQ(click(kRightButton), Lines{});
    settle();
    EXPECT_FALSE(element(hud, "button_right")->visible);
    EXPECT_TRUE(element(hud, "button_left")->visible);
    EXPECT_EQ(click(kLeftButton), (Lines{"scroll", "left"}));
    EXPECT_EQ(bar().firstVisibleIndex(), 0);
}

TEST_F(InventoryBarScrollTest, BringingAnItemIntoViewScrollsAtASpeedOfItsDistance) {
    // The window must end at index 10, so it starts at 10 − 8 + 1 = 3. The request is consumed in
    // one step.
    bar().forcePositionByItem() = extra[6]->self;  // bar index 10
    step();
    EXPECT_EQ(bar().firstVisibleIndex(), 3);
    // The first two steps each move the position by 0.075 toward index 3, so the speed is fixed
    // for the scroll rather than shrinking as it nears.
    EXPECT_FLOAT_EQ(bar().scrollPosition(), 0.075f);
    EXPECT_EQ(bar().forcePositionByItem().type, HoValueType::none);
    step();
    EXPECT_FLOAT_EQ(bar().scrollPosition(), 0.15f);
    settle();
    // An item already in view moves nothing.
    bar().forcePositionByItem() = extra[0]->self;  // bar index 4
    step();
    EXPECT_EQ(bar().firstVisibleIndex(), 3);
    // One left of the window becomes the first.
    bar().forcePositionByItem() = item("item_coin")->self;
    step();
    // item_coin was picked second, so it sits at bar index 1, left of the window 3..10, and the
    // window starts there.
    EXPECT_EQ(bar().firstVisibleIndex(), 1);
}

TEST_F(InventoryBarTest, ItemsFadeOverHalfASlotAtTheWindowsEnds) {
    HoItem* key = item("item_key");
    // The only item in the bar, so the key has bar index 0 and the window of eight slots covers
    // indices 0 to 7.
    script("pick_item ^item_key");
    const struct {
        float d;
        float alpha;
    } rows[] = {{0, 1}, {-0.25f, 0.5f}, {-0.5f, 0}, {-0.6f, 0}, {7, 1}, {7.25f, 0.5f}, {7.6f, 0}};
    for (const auto& row : rows) {
        // The slide position moves by 0.04 toward the bar index first.
        key->slidePosition = row.d < 0 ? row.d - 0.04f : row.d + 0.04f;
        // At 0 the item already sits at its bar index, so no offset is added.
        if (row.d == 0) key->slidePosition = 0;
        bar().layoutItem(key);
        EXPECT_NEAR(key->barAlpha, row.alpha, 1e-5f) << row.d;
    }
}

TEST_F(InventoryBarTest, ThePointerIsNamedByWhatLiesUnderIt) {
    // The key has no item scene and the box has one, which decides their pointer names below.
    script("pick_item ^item_key\npick_item ^item_box");
    global("force_inventory") = numberValue(1);
    // Three steps bring the forced bar fully out before the pointer is tested.
    step(3);
    const struct {
        HoPoint at;
        const char* name;
    } rows[] = {
        {kSlot0, "pick"},       // an item without an item scene
        {kSlot1, "look"},       // the box has its item scene
        {{600, 718}, "click"},  // the bar where no item is
        {{640, 84}, "click"},   // the shelf's task
        {{1140, 84}, "look"},   // the door's way
        {kAway, "click"},       // nothing
    };
    for (const auto& row : rows) {
        mouse(row.at);
        step();
        EXPECT_EQ(pointerName(), row.name) << row.at.x << "," << row.at.y;
    }
    // Over the bar the scenes below get no targets.
    mouse(kSlot0);
    step();
    EXPECT_EQ(bar().hoveredItem(), item("item_key"));
    EXPECT_EQ(bar().takeableItem(), item("item_key"));
    // The click target of the scene below stays empty while the pointer is over a slot.
    EXPECT_EQ(world().pointer().state().target(HoTargetKind::kClick).element, nullptr);
}

TEST_F(InventoryBarTest, AnItemStillFlyingIsHoveredButNotTakeable) {
    global("force_inventory") = numberValue(1);
    HoPickingRequest request;
    request.element = element(hall, "coin");
    // The coin starts its flight from the hall's coin element into the bar; three steps are not
    // enough for it to land.
    world().picking().start(request);
    mouse(kSlot0);
    step(3);
    EXPECT_EQ(bar().hoveredItem(), item("item_coin"));
    EXPECT_EQ(bar().takeableItem(), nullptr);
    // The pointer is still named "pick" over the flying item, though it cannot be taken.
    EXPECT_EQ(pointerName(), "pick");
}

TEST_F(InventoryBarTest, TooltipTextsOfItems) {
    HoLocalization& table = world().localization();
    const std::string key = "Key", broken = "Broken key", gem = "Gem", coin = "Coin";
    table.setText(intern("item_key"), &key);
    table.setText(intern("item_key/broken"), &broken);
    table.setText(intern("item_gem"), &gem);
    table.setText(intern("coin_tip"), &coin);
    script("set ^item_coin.tooltip_key \"coin_tip\"\nset ^item_coin.tooltip_text \" (shiny)\"");
    // The item's own name is the default localization key.
    EXPECT_EQ(bar().itemTooltipText(*item("item_key")), "Key");
    // The item named gem finds its text under item_gem.
    EXPECT_EQ(bar().itemTooltipText(*item("gem")), "Gem");
    // tooltip_key replaces the key, and tooltip_text is appended to the looked-up text.
    EXPECT_EQ(bar().itemTooltipText(*item("item_coin")), "Coin (shiny)");
    // With no text for its key the tooltip is empty.
    EXPECT_EQ(bar().itemTooltipText(*item("item_box")), "");
    script("set ^item_key.item_version \"broken\"");
    // With a version set, the key becomes the item name, a slash and the version name.
    EXPECT_EQ(bar().itemTooltipText(*item("item_key")), "Broken key");
}

TEST_F(InventoryBarTest, ATooltipAppearsAgesAndFadesOut) {
    // Each frame steps the world and then updates the tooltip, as the tooltip's own update is
    // separate from a step.
    const auto frame = [this] {
        step();
        bar().updateTooltip();
    };
    mouse({640, 84});
    frame();
    EXPECT_EQ(bar().tooltipText(), "A dusty shelf");
    EXPECT_TRUE(bar().tooltipShown());
    const int32_t age = bar().tooltipAge();
    for (int i = 0; i < 20; ++i) frame();
    // The age rises by one per frame while the same tooltip stays.
    EXPECT_EQ(bar().tooltipAge(), age + 20);
    // Over the bar the hovered item's text takes its place.
    const std::string key = "Key";
    world().localization().setText(intern("item_key"), &key);
    script("pick_item ^item_key");
    global("force_inventory") = numberValue(1);
    step(3);
    mouse(kSlot0);
    frame();
    EXPECT_EQ(bar().tooltipText(), "Key");
    // A new text restarts the age at 0.
    EXPECT_EQ(bar().tooltipAge(), 0);
    mouse(kAway);
    frame();
    EXPECT_FALSE(bar().tooltipShown());
    // Leaving starts a fade-out of 25 that counts down by one per step, without updateTooltip, so
    // 24 steps leave 1 and the next leaves 0.
    EXPECT_EQ(bar().tooltipFadeOut(), 25);
    for (int i = 0; i < 24; ++i) step();
    EXPECT_EQ(bar().tooltipFadeOut(), 1);
    step();
    EXPECT_EQ(bar().tooltipFadeOut(), 0);
}

TEST(HudScaleCurve, EasesBetweenItsLevelsAndSkipsEmptySegments) {
    // Parses the text as a configuration and samples the curve built from its f_ levels and t_
    // lengths at the given tick.
    const auto curve = [](const char* text, float ticks) {
        HoConfiguration config;
        const std::string_view bytes = text;
        config.parse({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                     hoSymbolTable());
        return scaleCurve(&config, "f_", "t_", ticks);
    };
    const char* const kRising = "f_0=0\nf_1=2\n";
    EXPECT_FLOAT_EQ(curve(kRising, 0), 0);
    // Without t_ keys each segment here takes 50 ticks: level 2 is reached at 50, and half of it
    // at 25.
    EXPECT_NEAR(curve(kRising, 25), 1, 1e-4);   // half way through the first segment
    EXPECT_FLOAT_EQ(curve(kRising, 50), 2);
    // After the last key the curve returns toward 1: at 75, halfway through that segment, it
    // stands at 1.5.
    EXPECT_NEAR(curve(kRising, 75), 1.5f, 1e-4);
    EXPECT_FLOAT_EQ(curve(kRising, 400), 1);    // beyond the last key
    // A segment of no length or less is passed over: its end level holds.
    const char* const kEmpty = "f_0=3\nf_1=2\nt_1=0\nt_2=-1\n";
    EXPECT_FLOAT_EQ(curve(kEmpty, 0), 2);
    EXPECT_FALSE(std::isnan(curve(kEmpty, -50)));
    // An empty configuration gives the flat level 1.
    EXPECT_FLOAT_EQ(curve("", 10), 1);
}

// Counts out of range and a value that is no finite number.
class InventoryBarJunkTest : public InventoryWorld {
protected:
    InventoryBarJunkTest() {
        // Clears the log first so only this fixture's messages are counted below.
        KSystem::clearLogCapture();
        gameConfigText =
            "inventory_visible_items=-5\n"
            "inventory_slot_width=80\n"
            "inventory_item_size=99999999999999999999999999999999999999999999\n"
            "hud_picking_anim_time=-2\n"
            "inventory_slideout_timeout=-3\n";
    }
    void SetUp() override {
        InventoryWorld::SetUp();
        // After the base SetUp has parsed the text, the slot width's number is made infinite,
        // which no entry in the text holds.
        for (HoConfigEntry* entry : gameConfig->entries()) {
            if (entry->key == intern("inventory_slot_width")) entry->number = INFINITY;
        }
    }
};

TEST_F(InventoryBarJunkTest, JunkValuesAreClampedAndReportedOnce) {
    // The −5 visible-slot count is raised to 0.
    EXPECT_EQ(bar().visibleSlots(), 0);
    script("pick_item ^item_key\npick_item ^item_coin");
    global("force_inventory") = numberValue(1);
    // A flight of no length lands in one tick.
    HoPickingRequest request;
    request.element = element(hall, "coin");
    HoPickingAnimation* a = world().picking().start(request);
    step(3);
    // hud_picking_anim_time of −2 gives a flight of no length.
    EXPECT_TRUE(a->landed);
    // The slot width falls back to 80; the huge item size stays a number.
    EXPECT_EQ(item("item_coin")->x - item("item_key")->x, 80);
    EXPECT_GT(item("item_key")->width, 0);
    // The slide-out timeout is at least 0.01.
    mouse({640, 760});
    step();
    // Entering the area sets the timeout from the configured −3, raised to 0.01.
    EXPECT_FLOAT_EQ(global("force_inventory_timeout").number, 0.01f);
    // Twenty more steps give the clamped values many reads, so a message logged on each read would
    // show up more than once.
    step(20);
    const std::string log = KSystem::logCapture();
    const auto count = [&log](const std::string& text) {
        size_t n = 0;
        // Restarting one past each match counts overlapping occurrences as well.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("key inventory_visible_items is out of range"), 1u) << log;
    EXPECT_EQ(count("key inventory_slot_width is not a finite number"), 1u) << log;
}


TEST_F(InventoryBarTest, ClickingAnItemFiresItsClickTask) {
    script("pick_item ^item_key\npick_item ^item_box");
    global("force_inventory") = numberValue(1);
    step(3);
    // Each slot fires the click task of its own item, named by the output line.
    EXPECT_EQ(click(kSlot1), Lines{"box"});
    EXPECT_EQ(click(kSlot0), Lines{"key"});
    // An item that has not faded fully into the window is not clickable.
    item("item_key")->slidePosition = -0.3f;
    mouse(kSlot0);
    step();
    ASSERT_LT(item("item_key")->barAlpha, 1);
    EXPECT_EQ(click(kSlot0), Lines{});
    EXPECT_EQ(bar().hoveredItem(), nullptr);
}

TEST_F(InventoryBarTest, ATakenItemLeavesItsSlotAndARightClickPutsItBack) {
    script("pick_item ^item_key");
    // Sixty steps let the key's presence in its slot rise to 1.
    step(60);
    HoItem* key = item("item_key");
    ASSERT_FLOAT_EQ(key->presence, 1);
    world().pointer().takeObject(key->self, 1);
    mouse(kAway);
    EXPECT_EQ(step(), Lines{"slidein"});  // a taken item wants the bar
    // The taken item's slot shows it absent while the item keeps its bar place.
    EXPECT_FLOAT_EQ(key->presence, 0);
    EXPECT_TRUE(key->inBar());
    // A right-button press away from the bar puts the taken item back.
    mouse(kAway, false, true);
    Lines lines = step();
    mouse(kAway);
    const Lines after = step();
    // The two steps' lines are joined, as the put-back and the slide out fall in different frames.
    lines.insert(lines.end(), after.begin(), after.end());
    EXPECT_EQ(lines, (Lines{"untaken 1", "slideout"}));
    EXPECT_EQ(world().pointer().takenObject().type, HoValueType::none);
    EXPECT_FLOAT_EQ(key->presence, 1);
}

TEST_F(InventoryBarTest, WhileTheGameWaitsTheBarKeepsItsState) {
    mouse({640, 760});
    // Marks the hall busy, so the game is waiting for an animation.
    world().flow().addBusy(hall, "ANIMATE", hall->name, nullptr, nullptr);
    step();
    EXPECT_EQ(bar().barState(), HoBarState::kHidden);
    // The pointer in the bottom area set no timeout while the game waited.
    EXPECT_FLOAT_EQ(numberOr(global("force_inventory_timeout"), 0), 0);
}

// A hidden-object scene always wants the bar and leaves the pointer's area
// and the layout alone.
TEST_F(InventoryBarTest, AHiddenObjectSceneAlwaysWantsTheBar) {
    HoScene* search = w.childScene(hall, "ho");
    // A scene loaded from this text counts as a hidden-object scene.
    load(search, "V 1\n");
    ASSERT_TRUE(search->hasKind(HO_SCENE_HO));
    script("pick_item ^item_key");
    // The key's x before the switch, to show below that the layout leaves it in place.
    const float x = item("item_key")->x;
    w.playScene(search);
    EXPECT_TRUE(bar().shouldShowBar());
    mouse({640, 760});
    global("force_inventory_timeout") = numberValue(0);
    step();
    // In the hidden-object scene the pointer in the bottom area sets no timeout.
    EXPECT_FLOAT_EQ(numberOr(global("force_inventory_timeout"), 0), 0);
    item("item_key")->slidePosition = 0.5f;
    step();
    // A changed slide position does not move the item here.
    EXPECT_FLOAT_EQ(item("item_key")->x, x);
}

}  // namespace
}  // namespace inventory_test
