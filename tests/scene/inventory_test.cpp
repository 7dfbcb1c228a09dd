// Inventory items: the counting rules of pick_item, use, replace and
// reset_inventory, the bar's order, the hand-over of an item whose item scene
// is open, versions, and content that must be clamped or reported, never crash.
#include <gtest/gtest.h>

#include <string>

#include "inventory_world.h"

namespace inventory_test {
namespace {

using InventoryTest = InventoryWorld;

struct Counts {
    int count, used;
    bool inBar;
};
Counts countsOf(const HoItem* item) { return {item->held(), item->used(), item->inBar()}; }
bool operator==(const Counts& a, const Counts& b) {
    return a.count == b.count && a.used == b.used && a.inBar == b.inBar;
}
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "count " << c.count << " used " << c.used << (c.inBar ? " in bar" : " out");
}

// Each row runs on the key (Total_count 3) after the rows before it.
TEST_F(InventoryTest, CountsStayWithinTheirBounds) {
    const struct {
        const char* lines;
        Counts after;
    } rows[] = {
        {"pick_item ^item_key 5", {3, 0, true}},      // past the total
        {"pick_item ^item_key -7", {0, 0, false}},    // below zero
        {"pick_item ^item_key 1.6", {2, 0, true}},    // rounded
        {"use ^item_key -1", {2, 0, true}},           // no change
        {"use ^item_key 9", {0, 2, false}},           // at most what is held
        {"pick_item ^item_key", {1, 2, true}},        // one by default
        {"use ^item_key", {0, 3, false}},             // all used now
        {"pick_item ^item_key 3", {0, 3, false}},     // gone for good
    };
    HoItem* key = item("item_key");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lines);
        EXPECT_EQ(script(row.lines), Lines{});
        EXPECT_EQ(countsOf(key), row.after);
    }
}

TEST_F(InventoryTest, AnItemWithoutTotalNeverEntersTheBar) {
    HoItem* bare = item("item_bare");
    script("pick_item ^item_bare 2");
    EXPECT_EQ(countsOf(bare), (Counts{0, 0, false}));
    // Counts written past the rules are brought back by the next change.
    bare->count = numberValue(1e12f);
    bare->usedCount = numberValue(-5);
    script("pick_item ^item_bare 0");
    EXPECT_EQ(countsOf(bare), (Counts{0, 0, false}));
}

TEST_F(InventoryTest, BarOrderFollowsPickUseReplaceAndReset) {
    script("pick_item ^item_key\npick_item ^item_coin 2\npick_item ^gem");
    EXPECT_EQ(barNames(), (Lines{"item_key", "item_coin", "gem"}));
    script("use ^item_coin 2");
    EXPECT_EQ(barNames(), (Lines{"item_key", "gem"}));
    EXPECT_EQ(item("gem")->barIndex, 1);
    // The new item takes the old one's place; the old one's counts return to 0.
    script("replace ^item_key ^item_box");
    EXPECT_EQ(barNames(), (Lines{"item_box", "gem"}));
    EXPECT_EQ(countsOf(item("item_key")), (Counts{0, 0, false}));
    EXPECT_FLOAT_EQ(item("item_box")->presence, 1);
    // A new item whose pieces are all used gets one back.
    script("use ^item_box\nreplace ^gem ^item_box");
    EXPECT_EQ(barNames(), (Lines{"item_box"}));
    EXPECT_EQ(countsOf(item("item_box")), (Counts{1, 0, true}));
    script("pick_item ^item_coin 2\npick_item ^gem 2");
    EXPECT_EQ(barNames(), (Lines{"item_box", "item_coin", "gem"}));
    // Every piece held by a bar item counts as used.
    script("reset_inventory");
    EXPECT_EQ(barNames(), Lines{});
    EXPECT_EQ(countsOf(item("item_box")), (Counts{0, 1, false}));
    EXPECT_EQ(countsOf(item("item_coin")), (Counts{0, 4, false}));
    EXPECT_EQ(countsOf(item("gem")), (Counts{0, 2, false}));
    for (const HoItem* i : inventory().items()) EXPECT_EQ(i->barIndex, -1) << i->name->name;
}

// Opens item_box's item scene and steps until it stands idle in the slot.
void openBox(HoWorld& world, HoScene* box) {
    world.flow().openScene(box);
    for (int i = 0; i < 100 && !(world.flow().playItemSlot()->scene == box &&
                                 world.flow().playItemSlot()->state == HoSceneSlot::kIdle);
         ++i) {
        world.step();
    }
}

// Closes the open item scene and steps until its slot is empty.
void closeBox(HoWorld& world) {
    world.flow().closeTopScene(0.1f);
    for (int i = 0; i < 100 && world.flow().playItemSlot()->scene != nullptr; ++i) world.step();
}

TEST_F(InventoryTest, AnItemWhoseSceneIsOpenLeavesTheBarWhenItCloses) {
    script("pick_item ^item_key\npick_item ^item_box\npick_item ^gem");
    openBox(world(), box);
    ASSERT_EQ(world().flow().playItemSlot()->scene, box);
    script("use ^item_box");
    EXPECT_EQ(countsOf(item("item_box")).count, 0);
    EXPECT_TRUE(item("item_box")->handOverPending);
    EXPECT_EQ(barNames(), (Lines{"item_key", "item_box", "gem"}));
    // Closing holds the bar out for two seconds; it comes out once the game no
    // longer waits for the scene to close.
    world().flow().closeTopScene(0.1f);
    for (int i = 0; i < 20 && bar().pickupHold() == 0; ++i) step();
    EXPECT_EQ(bar().pickupHold(), 200);
    closeBox(world());
    EXPECT_EQ(barNames(), (Lines{"item_key", "gem"}));
    for (int i = 0; i < 20 && bar().barState() != HoBarState::kShown; ++i) step();
    EXPECT_EQ(bar().barState(), HoBarState::kShown);
    EXPECT_GT(bar().pickupHold(), 150);
    EXPECT_FALSE(item("item_box")->handOverPending);
}

TEST_F(InventoryTest, AReplacementTakesTheClosedItemsPlaceAndShowsAtOnce) {
    script("pick_item ^item_key\npick_item ^item_box\npick_item ^gem");
    openBox(world(), box);
    script("replace ^item_box ^item_coin");
    EXPECT_EQ(item("item_box")->replacement, item("item_coin"));
    EXPECT_FALSE(item("item_coin")->inBar());
    EXPECT_EQ(barNames(), (Lines{"item_key", "item_box", "gem"}));
    closeBox(world());
    EXPECT_EQ(barNames(), (Lines{"item_key", "item_coin", "gem"}));
    EXPECT_EQ(countsOf(item("item_coin")), (Counts{1, 0, true}));
    EXPECT_FLOAT_EQ(item("item_coin")->presence, 1);
    EXPECT_EQ(item("item_box")->replacement, nullptr);
}

TEST_F(InventoryTest, VersionsComeFromChildElements) {
    HoItem* key = item("item_key");
    ASSERT_EQ(key->versions.size(), 1u);
    EXPECT_EQ(std::string(key->versions[0].name->name), "broken");
    EXPECT_EQ(&inventory().findItemVersion(*key, intern("broken")), &key->versions[0]);
    EXPECT_EQ(&inventory().findItemVersion(*key, intern("whole")), &key->defaultVersion);
    EXPECT_EQ(&inventory().currentVersion(*key), &key->defaultVersion);
    script("set ^item_key.item_version \"broken\"");
    EXPECT_EQ(&inventory().currentVersion(*key), &key->versions[0]);
    // root and the version element are no items of their own.
    Lines names;
    for (const HoItem* i : inventory().items()) names.emplace_back(i->name->name);
    EXPECT_EQ(names, (Lines{"item_key", "item_coin", "item_box", "gem", "item_bare"}));
    EXPECT_EQ(key->itemScene, nullptr);
    EXPECT_EQ(item("item_box")->itemScene, box);
    // A version element whose name has nothing after the item's.
    HoItem* coin = item("item_coin");
    ASSERT_EQ(coin->versions.size(), 1u);
    EXPECT_EQ(coin->versions[0].name->length, 0);
    ASSERT_EQ(creationLines.size(), 1u);
    EXPECT_NE(creationLines[0].find("item_coin_"), std::string::npos) << creationLines[0];
}

TEST_F(InventoryTest, AnItemSceneThatStaysOpenKeepsItsItemInTheBar) {
    script("pick_item ^item_box\npick_item ^gem");
    openBox(world(), box);
    script("use ^item_box");
    step(500);
    EXPECT_TRUE(item("item_box")->inBar());
    EXPECT_FLOAT_EQ(item("item_box")->presence, 1);
    // The district's item slot keeps its scene across a play-scene switch, and
    // the item with it, until the scene closes.
    w.playScene(cellar);
    ASSERT_EQ(world().flow().playItemSlot()->scene, box);
    EXPECT_EQ(barNames(), (Lines{"item_box", "gem"}));
    closeBox(world());
    EXPECT_EQ(barNames(), Lines{"gem"});
    EXPECT_FALSE(item("item_box")->handOverPending);
}

// An inventory scene without items: the commands and steps find nothing to do.
TEST(EmptyInventory, CommandsAndStepsFindNothing) {
    SceneWorld w;
    HoScene* hall = w.topScene("hall");
    HoScene* inventory =
        w.world.createScene(HoSceneSetup{"data/_interface/inventory", "inventory"});
    readSceneText(inventory, inventory, "V 1\nO root\n", "inventory.scene", true);
    w.world.recordSpecialScenes();
    w.world.inventory().createItems();
    EXPECT_TRUE(w.world.inventory().items().empty());
    EXPECT_EQ(w.run(hall, "init {\n reset_inventory\n pick_item 3\n use\n replace 1 2\n"
                          " start_picking_anim $nothing\n get_scale_factor #s 10\n print #s\n}\n"),
              Lines{"1"});
    w.world.hud().bindNames();
    w.world.picking().prepare();
    w.world.startup().setStage(HoStage::kPlaying);
    w.playScene(hall);
    for (int i = 0; i < 50; ++i) w.world.step();
    EXPECT_EQ(w.world.hud().barState(), HoBarState::kHidden);
}

// A thousand more items, each with one piece in the game.
class ManyItemsTest : public InventoryWorld {
protected:
    ManyItemsTest() { extraItems = 1000; }
    std::vector<HoItem*>& many = extra;
};

TEST_F(ManyItemsTest, RemovingTheLastItemBringsTheBarsEndIntoView) {
    for (int n = 0; n < 12; ++n) inventory().pickItem(many[size_t(n)], 1);
    // Bringing the twelfth item into view scrolls the first visible index to 4.
    bar().forcePositionByItem() = many[11]->self;
    step();
    ASSERT_EQ(bar().firstVisibleIndex(), 4);
    inventory().useItem(many[11], 1);
    EXPECT_EQ(bar().firstVisibleIndex(), 3);
    // Removing one from the middle while the end is in view lowers it again;
    // the remaining items close up.
    // Removing the first item leaves the end where it was: the index stays.
    inventory().useItem(many[0], 1);
    EXPECT_EQ(bar().firstVisibleIndex(), 3);
    EXPECT_EQ(many[1]->barIndex, 0);
    EXPECT_EQ(many[10]->barIndex, 9);
    inventory().useItem(many[5], 1);
    EXPECT_EQ(bar().firstVisibleIndex(), 2);
    EXPECT_EQ(many[10]->barIndex, 8);
}

TEST_F(ManyItemsTest, AThousandItemsFillTheBarAndEmptyIt) {
    for (HoItem* i : many) inventory().pickItem(i, 1);
    ASSERT_EQ(inventory().bar().size(), 1000u);
    EXPECT_EQ(many[999]->barIndex, 999);
    bar().forcePositionByItem() = many[999]->self;
    step(3);
    EXPECT_EQ(bar().firstVisibleIndex(), 992);
    // Far outside the window an item has no bar alpha; the last ones show.
    EXPECT_FLOAT_EQ(many[0]->barAlpha, 0);
    script("reset_inventory");
    EXPECT_TRUE(inventory().bar().empty());
    EXPECT_EQ(many[500]->used(), 1);
    step();
}

}  // namespace
}  // namespace inventory_test
