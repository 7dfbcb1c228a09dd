// The sample game's recorded walkthrough clicks where the game's clickable
// things are: each click of demo/walkthrough.input, in order, lands inside the
// hit shape of the element it is meant for, as the sample game loads it, or
// on the slot of the inventory bar it is meant for.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_builtins.h"
#include "game/hogame.h"
#include "game/startup.h"
#include "checked_world.h"
#include "game_folder_test.h"
#include "scene/hit_test.h"
#include "scene/hud_keys.h"
#include "scene/scene_loader.h"
#include "scene/world.h"
#include "script/startup_names.h"
#include "script/symbol.h"

namespace {

const std::filesystem::path kDemo = std::filesystem::path(LUMINDRA_TEST_DATA) / "../../demo";

struct Click {
    float x = 0, y = 0;
};

// The click lines of an input file ("FRAME click X Y"), in file order.
std::vector<Click> clicksOf(const std::filesystem::path& path) {
    std::vector<Click> clicks;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string frame, action;
        Click click;
        if (!(words >> frame) || frame[0] == '#') continue;
        if (words >> action >> click.x >> click.y && action == "click") clicks.push_back(click);
    }
    return clicks;
}

// What each click of the walkthrough is for: the element, and its scene; or,
// with the element "slot", the slot of the inventory bar.
struct Target {
    const char* scene;
    const char* element;
    int slot = 0;
};

constexpr Target kTargets[] = {
    {"startup", "start_button"},
    {"menu", "slot_1"},  // makes the profile Player1
    {"menu", "new_game_button"},
    {"hud", "hint_button"},  // the niche glitters
    {"s01_gate", "niche"},
    {"s01_gate_ho_niche", "matches"},
    {"s01_gate_ho_niche", "key_bow"},
    {"s01_gate_ho_niche", "feather"},
    {"hud", "hint_button"},  // nothing left in the niche
    {"hud", "hint_button"},  // the lantern glitters
    {"s01_gate", "lantern"},
    {"hud", "slot", 0},  // the matches
    {"zz_lantern", "lantern_big"},
    {"hud", "hint_button"},  // the gateway glitters
    {"s01_gate", "way_hall"},
    {"s02_hall", "key_bit"},
    {"hud", "slot", 0},  // the key, once the matches are used up
    {"s02_hall", "clock"},
    {"pz_clock", "hand"},
    {"hud", "hint_button"},  // the hidden door glitters
    {"s02_hall", "hidden_door"},
};

// Whether a click lands on the item in `slot` of the bar while the bar is out
// (where the hud scene's anchor inventory_items stands as the game loads):
// slots lie inventory_slot_width apart, centred on the anchor, and each item
// takes an inventory_item_size square on its slot's centre.
::testing::AssertionResult landsOnSlot(const HoWorld& world, Click click, int slot) {
    const HoScene* hud = world.findScene("hud");
    const HoElement* anchor = hud != nullptr ? hud->findElement(intern("inventory_items")) : nullptr;
    if (anchor == nullptr) return ::testing::AssertionFailure() << "no inventory_items";
    const HoConfiguration* config = world.gameConfiguration();
    const float width = hudKey(config, "inventory_slot_width", 80);
    const float size = hudKey(config, "inventory_item_size", 80);
    const float slots = hudKey(config, "inventory_visible_items", 8);
    const float x = anchor->absX.number + width * (1 - slots) / 2 + width * float(slot);
    const float y = anchor->absY.number;
    if (std::abs(click.x - x) < size / 2 && std::abs(click.y - y) < size / 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "slot " << slot << " is at " << x << " " << y;
}

class DemoWalkthroughTest : public GameFolderTest {
protected:
    void SetUp() override {
        registerStartupNames();
        enterGameFolder(kDemo);
    }
};

TEST_F(DemoWalkthroughTest, EveryClickLandsOnItsElement) {
    HoGame settings;
    HoWorld world;
    HoLoadReport report;
    ASSERT_TRUE(loadAsCheckDoes(world, settings, &report));

    const std::vector<Click> clicks = clicksOf(kDemo / "walkthrough.input");
    ASSERT_EQ(clicks.size(), std::size(kTargets));
    for (size_t i = 0; i < clicks.size(); ++i) {
        const Target& target = kTargets[i];
        SCOPED_TRACE(std::string(target.scene) + ":" + target.element);
        if (std::string(target.element) == "slot") {
            EXPECT_TRUE(landsOnSlot(world, clicks[i], target.slot))
                << "click " << i + 1 << " at " << clicks[i].x << " " << clicks[i].y;
            continue;
        }
        const HoScene* scene = world.findScene(target.scene);
        ASSERT_NE(scene, nullptr);
        const HoElement* element = scene->findElement(intern(target.element));
        ASSERT_NE(element, nullptr);
        EXPECT_FALSE(element->hotspots.empty());
        EXPECT_TRUE(hitTest(element, HoPoint{clicks[i].x, clicks[i].y}))
            << "click " << i + 1 << " at " << clicks[i].x << " " << clicks[i].y;
    }
}

// The hit shapes follow the drawn shapes: a point of an element's rectangle
// outside its polygon misses (the corners of the arch of the gateway, the
// space beside the lantern's cap).
TEST_F(DemoWalkthroughTest, HitShapesLeaveOutTheCornersOfTheirPictures) {
    HoGame settings;
    HoWorld world;
    HoLoadReport report;
    ASSERT_TRUE(loadAsCheckDoes(world, settings, &report));
    const HoScene* gate = world.findScene("s01_gate");
    ASSERT_NE(gate, nullptr);
    const HoElement* way = gate->findElement(intern("way_hall"));
    const HoElement* lantern = gate->findElement(intern("lantern"));
    ASSERT_NE(way, nullptr);
    ASSERT_NE(lantern, nullptr);
    EXPECT_FALSE(hitTest(way, HoPoint{784, 158}));      // top left corner of 780..1020 x 154..574
    EXPECT_TRUE(hitTest(way, HoPoint{900, 160}));       // the top of the arch
    EXPECT_FALSE(hitTest(lantern, HoPoint{232, 381}));  // top left corner of 230..290 x 379..469
    EXPECT_TRUE(hitTest(lantern, HoPoint{260, 382}));   // the ring on top
}

}  // namespace
