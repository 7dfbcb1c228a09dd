// Scenes: kinds from folder and base name, names of HO folders and language
// variants, districts, the built-in scene variables and signals, and the scene
// registry of the world.
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "scene_world.h"

namespace {

// ---- Kinds ----

struct KindCase {
    // The path and base name go into the setup as they stand; hasParent decides whether the setup
    // gets a parent scene; mainKey and gameplayKey fill the last two setup fields; kinds is the
    // exact bit set classifyScene must return.
    const char* path;
    const char* base;
    bool hasParent;
    bool mainKey;
    bool gameplayKey;
    uint16_t kinds;
};

// Short names keep each row on one line; every expected kind joins one or both of these bits with
// the more specific HO_SCENE flags.
constexpr uint16_t G = HO_SCENE_GAMEPLAY;
constexpr uint16_t S = HO_SCENE_SYSTEM;

// The rows show the rules. A zz_ base is a zoom zone only under a parent. An "ho" base is a
// hidden-object scene only under a parent, and only as "ho" or "ho_...", so "hobby" is not one. A
// "~win" suffix changes nothing. An "_interface" folder gives the system bit, even below "tools".
// An item_ base adds the item bit there too. mainKey adds the main and play bits, and gameplayKey
// makes an interface zoom zone gameplay.
const KindCase kKindCases[] = {
    {"data/s01_hall", "s01_hall", false, false, false, G | HO_SCENE_PLAY | HO_SCENE_MAIN},
    {"data/s01/sub_notes", "sub_notes", true, false, false, G | HO_SCENE_SUB},
    {"data/zz_box", "zz_box", false, false, false, G},
    {"data/s01/zz_box", "zz_box", true, false, false, G | HO_SCENE_ZOOM_ZONE},
    {"data/s01/zs_map", "zs_map", true, false, false, G | HO_SCENE_ZOOM_SCENE | HO_SCENE_PLAY},
    {"data/s01/pz_clock", "pz_clock", true, false, false, G | HO_SCENE_PUZZLE | HO_SCENE_PLAY},
    {"data/s01/pz_clock_ms", "pz_clock_ms", true, false, false,
     G | HO_SCENE_PUZZLE | HO_SCENE_PLAY | HO_SCENE_MINISHOW},
    {"data/s01/pz_clock_ms~win", "pz_clock_ms~win", true, false, false,
     G | HO_SCENE_PUZZLE | HO_SCENE_PLAY | HO_SCENE_MINISHOW},
    {"data/s01/ho", "ho", true, false, false, G | HO_SCENE_PLAY | HO_SCENE_HO},
    {"data/s01/ho_cellar", "ho_cellar", true, false, false, G | HO_SCENE_PLAY | HO_SCENE_HO},
    {"data/s01/hobby", "hobby", true, false, false, G},
    {"data/ho", "ho", false, false, false, G},
    {"data/item_key", "item_key", false, false, false, G | HO_SCENE_ITEM},
    {"data/_interface/item_menu", "item_menu", false, false, false, S | G | HO_SCENE_ITEM},
    {"data/_interface/hud", "hud", false, false, false, S},
    {"tools/data/_interface/debug", "debug", false, false, false, S},
    {"data/_interface/zz_menu", "zz_menu", true, false, false, S},
    {"data/_interface/zz_menu", "zz_menu", true, false, true, S | G | HO_SCENE_ZOOM_ZONE},
    {"data/_interface/menu", "menu", false, true, false, S | HO_SCENE_MAIN | HO_SCENE_PLAY},
    {"data/s01/sub_x", "sub_x", true, true, false,
     G | HO_SCENE_MAIN | HO_SCENE_PLAY | HO_SCENE_SUB},
};

// One default-constructed scene stands in as the parent for every row that needs one, and a
// failing row is labelled with its path.
TEST(SceneKinds, FollowFolderBaseNameAndConfiguration) {
    HoScene parent;
    for (const KindCase& c : kKindCases) {
        const HoSceneSetup setup{c.path, c.base, c.hasParent ? &parent : nullptr, c.mainKey,
                                 c.gameplayKey};
        EXPECT_EQ(classifyScene(setup), c.kinds) << c.path;
    }
}

// ---- Names ----

struct NameCase {
    const char* parent;  // null: top level
    // The base may carry a language suffix after '~'; name is the full name expected back.
    const char* base;
    const char* name;
};

// An HO folder ("ho" or "ho_...") under a parent gets the parent's name and an underscore in
// front. Any other base, and each top-level scene, keeps its base. In every row that has one, the
// '~' suffix is cut, even when the prefix is added.
const NameCase kNameCases[] = {
    {"s07_yard", "ho_cellar", "s07_yard_ho_cellar"},
    {"s07_yard", "ho", "s07_yard_ho"},
    {"s05_library", "ho~fr", "s05_library_ho"},
    {"s07_yard", "hobby", "hobby"},
    {nullptr, "ho", "ho"},
    {nullptr, "s05~fr", "s05"},
    {"s07_yard", "zz_gate~de", "zz_gate"},
};

// Each row gets a fresh parent, with an interned name only when the row has one; top-level rows
// pass a null parent instead.
TEST(SceneNames, PrefixHoFoldersAndCutLanguageVariants) {
    for (const NameCase& c : kNameCases) {
        HoScene parent;
        parent.name = c.parent != nullptr ? intern(c.parent) : nullptr;
        EXPECT_EQ(sceneNameOf(c.parent != nullptr ? &parent : nullptr, c.base), c.name) << c.base;
    }
}

TEST(SceneNames, WorldGivesTheHoSceneItsParentsName) {
    SceneWorld w;
    HoScene* yard = w.topScene("s07_yard");
    HoScene* cellar = w.childScene(yard, "ho_cellar");
    EXPECT_STREQ(cellar->name->name, "s07_yard_ho_cellar");
    EXPECT_STREQ(cellar->baseName->name, "ho_cellar");
    EXPECT_STREQ(cellar->path->name, "data/s07_yard/ho_cellar");
    EXPECT_EQ(cellar->parent, yard);
}

// ---- Districts ----

TEST(SceneDistricts, FollowTheTopmostAncestorsName) {
    // A topmost name ending in "_ce" gives district 1 and one ending in "_ec" gives 2. A
    // grandchild below a zoom zone still takes its top scene's district. A plain name, an
    // interface scene named "_ce" and the root scene all get 0.
    SceneWorld w;
    HoScene* ce = w.topScene("s10_tower_ce");
    HoScene* ec = w.topScene("s11_cave_ec");
    HoScene* plain = w.topScene("s12_gate");
    HoScene* menu = w.world.createScene(HoSceneSetup{"data/_interface/menu_ce", "menu_ce"});
    const struct {
        HoScene* scene;
        int32_t district;
    } cases[] = {
        {ce, 1}, {w.childScene(w.childScene(ce, "zz_box"), "sub_lid"), 1},
        {ec, 2}, {w.childScene(ec, "pz_lock"), 2},
        {plain, 0}, {menu, 0}, {w.world.rootScene(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.scene->district, c.district) << c.scene->name->name;
}

// ---- Registry ----

TEST(SceneRegistry, FindsTheFirstSceneOfANameAndTheSpecialScenes) {
    // Two scenes share the name "hud", and both the lookup and the special pointer give the first
    // one made. "game" names the root, an unknown name gives null, and with no particles scene
    // that pointer is null. The list holds the root, then the scenes in creation order: four in
    // all.
    SceneWorld w;
    HoScene* first = w.topScene("hud");
    w.topScene("hud");
    HoScene* inventory = w.topScene("inventory");
    // Recorded after all three scenes exist, so the hud and inventory pointers can find them.
    w.world.recordSpecialScenes();
    EXPECT_EQ(w.world.findScene("hud"), first);
    EXPECT_EQ(w.world.findScene("game"), w.world.rootScene());
    EXPECT_EQ(w.world.findScene("nowhere"), nullptr);
    EXPECT_EQ(w.world.hudScene(), first);
    EXPECT_EQ(w.world.inventoryScene(), inventory);
    EXPECT_EQ(w.world.particlesScene(), nullptr);
    ASSERT_EQ(w.world.scenes().size(), 4u);
    EXPECT_EQ(w.world.scenes()[0], w.world.rootScene());
    EXPECT_EQ(w.world.scenes()[1], first);
}

// Only a name that goes on past "template_zz" joins the template zoom-zone list. A different
// scene's script can then name that template and the root "game" with '+', and each prints as '+'
// and its name.
TEST(SceneRegistry, ListsTemplateZoomZonesAndDeclaresScenesGlobally) {
    SceneWorld w;
    HoScene* chest = w.topScene("template_zz_chest");
    w.topScene("template_zz");
    ASSERT_EQ(w.world.templateZzScenes().size(), 1u);
    EXPECT_EQ(w.world.templateZzScenes()[0], chest);
    HoScene* room = w.topScene("room");
    EXPECT_EQ(w.run(room, "init {\n print +template_zz_chest +game #Scene_name\n}\n"),
              (std::vector<std::string>{"+template_zz_chest +game room"}));
}

// ---- Built-in scene variables ----

TEST(SceneVariables, StartFromTheScenesFieldsAndKind) {
    SceneWorld w;
    HoScene* yard = w.topScene("s07_yard");
    HoScene* ho = w.childScene(yard, "ho");
    const auto lines = w.run(ho,
                             "init {\n"
                             " print #Scene_name #Scene_base_name #Scene_path #Parent_scene\n"
                             " print #Is_ho_scene #Is_play_scene #Is_main_scene #Is_gameplay_scene "
                             "#Is_system_scene #District_index\n"
                             " print #camera_x #camera_y #camera_scale #music #music_volume #Layer "
                             "#Is_serializable #zoom_element\n"
                             "}\n");
    // Second line: hidden-object 1, play 1, main 0, gameplay 1, system 0, district 0. Third line:
    // the camera starts at 0, 0 with scale 1 and the volume at 1; #Layer and #Is_serializable are
    // 0, while #music and #zoom_element print as '?'.
    EXPECT_EQ(lines, (std::vector<std::string>{"s07_yard_ho ho data/s07_yard/ho +s07_yard",
                                               "1 1 0 1 0 0", "0 0 1 ? 1 0 0 ?"}));
}

TEST(SceneVariables, AreTheScenesOwnCells) {
    SceneWorld w;
    HoScene* room = w.topScene("room");
    // Each assignment lands in the scene's own variable cell, read back below by its HO_SV index.
    w.run(room, "init {\n set #Is_opened 1\n set #camera_x 12\n set #Is_play_scene 0\n}\n");
    EXPECT_EQ(room->variable(HO_SV_IS_OPENED).number, 1.0f);
    EXPECT_EQ(room->variable(HO_SV_CAMERA_X).number, 12.0f);
    EXPECT_TRUE(room->hasKind(HO_SCENE_PLAY));  // a copy: the kind stays
    EXPECT_FALSE(room->isSerializable());
    // Writing the cell directly changes what isSerializable reports.
    room->variable(HO_SV_IS_SERIALIZABLE) = HoValue{HoValueType::number, 1.0f, nullptr};
    EXPECT_TRUE(room->isSerializable());
}

TEST(SceneVariables, AreExemptFromTheNonSerializableCheck) {
    SceneWorld w;
    HoScene* room = w.topScene("room");
    // With the script marked non-serializable, the built-in #camera_x and #music_volume pass, and
    // only the script's own #mine is reported, qualified with the scene name.
    room->script->serializable = false;
    const auto lines = w.run(room, "init {\n set #camera_x 1\n set #music_volume 0.5\n set #mine 2\n}\n");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ERROR in script room: Global variable in non-serializable scene - "
                         "#room:mine"}));
}

TEST(SceneVariables, AreSeenAsMembersOfTheSceneValue) {
    SceneWorld w;
    HoScene* yard = w.topScene("s07_yard");
    HoScene* box = w.childScene(yard, "zz_box");
    // Another scene's built-in variables are read as members of its '+' value, written without the
    // '#'.
    EXPECT_EQ(w.run(yard, "init {\n print +zz_box.Is_zoom_zone +zz_box.Parent_scene\n}\n"),
              (std::vector<std::string>{"1 +s07_yard"}));
    EXPECT_NE(box, nullptr);
}

// ---- Signals and natives ----

TEST(SceneSignals, RaisingFiresTheHandlerOnTheNextStep) {
    SceneWorld w;
    HoScene* room = w.topScene("room");
    // After the script runs, every slot of the signal table holds a signal, even ones no handler
    // uses.
    w.run(room, "on !opened {\n print opened\n}\non !close {\n print closing\n}\n");
    for (const HoSignal* signal : room->signals) ASSERT_NE(signal, nullptr);
    EXPECT_STREQ(room->signals[HO_SIGNAL_CHECK_LOCALIZATION]->name->name, "check_localization");
    w.lines.clear();
    // The handler's output shows only after stepScripts, and only the raised signal's handler
    // prints, not the one for !close.
    raiseSceneSignal(room, HO_SIGNAL_OPENED);
    w.world.stepScripts({room->script});
    EXPECT_EQ(w.lines, (std::vector<std::string>{"opened"}));
}

TEST(SceneSignals, UnusedSceneSignalsAndOnCloseAreNotReported) {
    SceneWorld w;
    // A script without signal handlers prints only its own line, so no warning is written for
    // signals it leaves unhandled.
    EXPECT_TRUE(w.run(w.topScene("room"), "init {\n print ok\n}\n") ==
                (std::vector<std::string>{"ok"}));
}

struct CameraCase {
    HoSceneView view;
    const char* call;
    const char* printed;
};

// Each row starts at 700, 400, 2, 3, and the empty view leaves them so. With the other view the
// numbers fit 640 + (700 − 640 + 10)·2 + 5 = 785 and 384 + (400 − 384 − 20)·0.5 + 6 = 388, with
// the scales multiplied to 4 and 1.50. Unapply runs backwards: 640 + (700 − 640 − 5)/2 − 10 =
// 657.50 and 384 + (400 − 384 − 6)/0.5 + 20 = 424.
const CameraCase kCameraCases[] = {
    {{}, "call &apply_camera %x %y %sx %sy", "700 400 2 3"},
    {{10, -20, 2, 0.5f, 0, 5, 6}, "call &apply_camera %x %y %sx %sy", "785 388 4 1.50"},
    {{10, -20, 2, 0.5f, 0, 5, 6}, "call &unapply_camera %x %y %sx %sy", "657.50 424 1 6"},
    // By its bare name a scene script reaches the global script's native, which
    // still maps through the calling scene's view.
    {{10, -20, 2, 0.5f, 0, 5, 6}, "apply_camera %x %y %sx %sy", "785 388 4 1.50"},
    {{10, -20, 2, 0.5f, 0, 5, 6}, "unapply_camera %x %y %sx %sy", "657.50 424 1 6"},
    // A constant is no variable and is left out; a missing operand changes nothing.
    {{10, -20, 2, 0.5f, 0, 5, 6}, "call &apply_camera %x 3 %sx", "785 400 4 3"},
};

TEST(SceneCamera, NativesMapPointsThroughTheCurrentScenesView) {
    for (const CameraCase& c : kCameraCases) {
        SceneWorld w;
        HoScene* room = w.topScene("room");
        room->view = c.view;
        const std::string text = std::string("init {\n set %x 700\n set %y 400\n set %sx 2\n") +
                                 " set %sy 3\n " + c.call + "\n print %x %y %sx %sy\n}\n";
        EXPECT_EQ(w.run(room, text), (std::vector<std::string>{c.printed})) << c.call;
    }
}

}  // namespace
