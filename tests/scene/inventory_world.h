// A played world with an inventory: the hall (the play scene), the inventory
// scene's items, the hud scene with the bar's anchor, pickup elements and
// scroll buttons, and the item scene item_box. Tests step it with the mouse
// and read the items, the bar and the HUD.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/config_file.h"
#include "scene/scene_loader.h"
#include "scene/scene_update.h"
#include "scene_world.h"

namespace inventory_test {

using Lines = std::vector<std::string>;

// Items: a key with a version "broken", a coin, the box with its item scene,
// a gem whose name is shorter than five characters, and item_bare whose
// Total_count is never set. root is not an item.
inline constexpr const char* kInventoryScene =
    "V 1\n"
    "O root\n"
    "O item_key\nD 80 80\n"
    "O item_key_broken\nD 80 80\n"
    "p 3 2\n"
    "O item_coin\nD 80 80\n"
    "O item_box\nD 80 80\n"
    "O gem\nD 80 80\n"
    "O item_bare\nD 80 80\n"
    // A version with no name after its item's: reported, named "".
    "O item_coin_\nD 80 80\n"
    "p 8 4\n";

// The bar's anchor stands centred at (640, 718), 720 wide; the scroll buttons
// at its ends.
inline constexpr const char* kHudScene =
    "V 1\n"
    "O inventory_items\nD 720 100\nX 1\nK 0\nY 1\nK 334\n"
    "O pickup_back\nD 10 10\n"
    "O pickup_front\nD 10 10\n"
    "O button_left\nD 40 40\nX 1\nK -420\nY 1\nK 334\n"
    "O button_right\nD 40 40\nX 1\nK 420\nY 1\nK 334\n";

inline constexpr const char* kHudScript = R"(
init {
    enable @inventory_left
    enable @inventory_right
}
action inventory_left "" $button_left { do { print left } }
action inventory_right "" $button_right { do { print right } }
)";

// Things to find: the coin lies left of the centre; the lamp is a plain
// element; the shelf has a tooltip; the door leads away.
inline constexpr const char* kHallScene =
    "V 1\n"
    "O coin\nD 40 40\nX 1\nK -300\nY 1\nK -100\n"
    "O lamp\nD 40 40\nX 1\nK 300\nY 1\nK -100\n"
    "O shelf\nD 60 60\nX 1\nK 0\nY 1\nK -300\n"
    "O door\nD 60 60\nX 1\nK 500\nY 1\nK -300\n";

inline constexpr const char* kHallScript = R"(
init {
    set $coin.item ^item_coin
    set $shelf.tooltip_text "A dusty shelf"
    enable @shelf_look
    enable @door_way
}
on !hold_gem { set ^gem.holder $coin }
on !pick_coin { start_picking_anim $coin }
action shelf_look "" $shelf { do { print shelf } }
action door_way "" $door +cellar { do { print way } }
)";

inline constexpr const char* kInventoryScript = R"(
init {
    enable @key_click
    enable @coin_click
    enable @box_click
    enable @gem_click
    set ^item_key.item_click_task @key_click
    set ^item_coin.item_click_task @coin_click
    set ^item_box.item_click_task @box_click
    set ^gem.item_click_task @gem_click
}
action key_click "" $item_key { do { print key } }
action coin_click "" $item_coin { do { print coin } }
action box_click "" $item_box { do { print box } }
action gem_click "" $gem { do { print gem } }
)";

inline constexpr const char* kRootScript = R"(
init {
    set ^item_key.Total_count 3
    set ^item_coin.Total_count 5
    set ^item_box.Total_count 1
    set ^gem.Total_count 2
}
fun on_inventory_show { print show }
fun on_inventory_hide { print hide }
fun on_inventory_slidein { print slidein }
fun on_inventory_slideout { print slideout }
fun on_scroll_inventory { print scroll }
fun on_object_untaken %flag { print untaken %flag }
)";

class InventoryWorld : public ::testing::Test {
public:
    void SetUp() override {
        hall = w.topScene("hall");
        cellar = w.topScene("cellar");
        box = w.topScene("item_box");
        inventoryScene = world().createScene(HoSceneSetup{"data/_interface/inventory", "inventory"});
        hud = world().createScene(HoSceneSetup{"data/_interface/hud", "hud"});
        load(hall, kHallScene);
        load(inventoryScene, inventoryText());
        load(hud, kHudScene);
        load(box, "V 1\n");
        world().recordSpecialScenes();
        world().setGameConfiguration(configuration());
        w.lines.clear();
        world().inventory().createItems();
        creationLines = w.lines;
        ASSERT_EQ(w.run(world().rootScene(), kRootScript), Lines{});
        ASSERT_EQ(w.run(inventoryScene, kInventoryScript), Lines{});
        ASSERT_EQ(w.run(hud, kHudScript), Lines{});
        ASSERT_EQ(w.run(hall, kHallScript), Lines{});
        ASSERT_EQ(w.run(box, "init { set #Item ^item_box }"), Lines{});
        for (int n = 0; n < extraItems; ++n) {
            HoItem* more = item(("item_n" + std::to_string(n)).c_str());
            ASSERT_NE(more, nullptr);
            more->totalCount = numberValue(1);
            extra.push_back(more);
        }
        world().pointer().lookupRootFunctions();
        world().hud().bindNames();
        world().picking().prepare();
        world().initialize(false);
        world().startup().setStage(HoStage::kPlaying);
        mouse({640, 300});
        w.playScene(hall);
        ASSERT_EQ(world().flow().playScene(), hall);
        w.lines.clear();
    }

    // What a test may change before SetUp runs: more items, item_n0 .. item_n<N-1>
    // with one piece each, and the text of data/game.cfg.
    std::string inventoryText() const {
        std::string text = kInventoryScene;
        for (int n = 0; n < extraItems; ++n) text += "O item_n" + std::to_string(n) + "\nD 80 80\n";
        return text;
    }
    HoConfiguration* configuration() {
        if (gameConfigText.empty()) return nullptr;
        gameConfig = std::make_unique<HoConfiguration>();
        const std::string_view text = gameConfigText;
        gameConfig->parse({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                          hoSymbolTable());
        return gameConfig.get();
    }

    void load(HoScene* scene, std::string_view text) {
        readSceneText(scene, scene, text, std::string(scene->name->name) + ".scene", true);
        for (HoElement* e : scene->elements) scene->updateOrder.push_back(e);
        scene->loaded = true;
        prepareScene(scene);
    }

    HoWorld& world() { return w.world; }
    HoWorldInventory& inventory() { return world().inventory(); }
    HoWorldHud& bar() { return world().hud(); }
    HoItem* item(const char* name) {
        for (HoItem* i : inventory().items()) {
            if (i->name == intern(name)) return i;
        }
        return nullptr;
    }
    HoElement* element(HoScene* scene, const char* name) {
        return scene->findElement(intern(name));
    }
    HoValue& global(const char* name) {
        return *findVariable(world().runtime()->globalScript.get(), HO_KIND_PLAIN, intern(name),
                             nullptr, nullptr, true);
    }
    // The bar's items by name, in bar order.
    Lines barNames() {
        Lines names;
        for (const HoItem* i : inventory().bar()) names.emplace_back(i->name->name);
        return names;
    }
    // Runs script lines in a scene of their own; what they printed and reported.
    Lines script(const std::string& text) {
        HoScene* scratch = w.topScene(("scratch" + std::to_string(scratchScenes++)).c_str());
        return w.run(scratch, "init {\n" + text + "\n}");
    }

    void mouse(HoPoint p, bool left = false, bool right = false) {
        KInputSample sample;
        sample.x = p.x;
        sample.y = p.y;
        sample.buttons[0] = left;
        sample.buttons[1] = right;
        world().input().pollInput(sample);
    }
    Lines step(int n = 1) {
        w.lines.clear();
        for (int i = 0; i < n; ++i) world().step();
        return w.lines;
    }
    Lines click(HoPoint p) {
        mouse(p, true);
        Lines lines = step();
        mouse(p, false);
        const Lines after = step();
        lines.insert(lines.end(), after.begin(), after.end());
        return lines;
    }
    std::string pointerName() { return world().pointer().choosePointerName()->name; }

    SceneWorld w;
    Lines creationLines;  // reported while the items were made
    int extraItems = 0;
    std::vector<HoItem*> extra;
    std::string gameConfigText;
    std::unique_ptr<HoConfiguration> gameConfig;
    HoScene* hall = nullptr;
    HoScene* cellar = nullptr;
    HoScene* box = nullptr;
    HoScene* inventoryScene = nullptr;
    HoScene* hud = nullptr;
    int scratchScenes = 0;
};

}  // namespace inventory_test
