// The hint engine in a played world: which of the eight lists an offered task
// lands in (by its level, its name and whether it was redirected), blockers,
// forcing, one search per scene however many ways lead there, the glitter
// request, the start portals and the thinning of the portal lists,
// get_hint_offset, and the held items: when they are hinted, and the bar's
// scroll buttons hinted in place of an item out of sight.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "inventory_world.h"
#include "scene/scene_loader.h"
#include "scene_world.h"

namespace {

using Lines = std::vector<std::string>;

// A scene of the test world: its elements (40 × 40, at the centre), script and
// further lines of its scene file.
struct SceneRecipe {
    const char* name;
    std::vector<std::string> elements;
    std::string script;
    std::string more = "";
};

class HintTest : public ::testing::Test {
protected:
    // Creates the scenes (all first, so that portals find their scenes), loads
    // them, runs their scripts and plays the first one.
    void build(const std::vector<SceneRecipe>& recipes) {
        std::vector<HoScene*> scenes;
        for (const SceneRecipe& recipe : recipes) scenes.push_back(w.topScene(recipe.name));
        for (size_t n = 0; n < recipes.size(); ++n) {
            std::string text = "V 1\n";
            for (const std::string& e : recipes[n].elements) text += "O " + e + "\nD 40 40\n";
            text += recipes[n].more;
            readSceneText(scenes[n], scenes[n], text, std::string(recipes[n].name) + ".scene", true);
            for (HoElement* e : scenes[n]->elements) scenes[n]->updateOrder.push_back(e);
            scenes[n]->loaded = true;
            prepareScene(scenes[n]);
        }
        for (size_t n = 0; n < recipes.size(); ++n) {
            ASSERT_EQ(w.run(scenes[n], recipes[n].script), Lines{}) << recipes[n].name;
        }
        world().initialize(false);
        world().startup().setStage(HoStage::kPlaying);
        w.playScene(scenes[0]);
        ASSERT_EQ(world().flow().activeScene(), scenes[0]);
        ASSERT_FALSE(world().flow().waiting());
    }

    HoWorld& world() { return w.world; }
    HoWorldHints& hints() { return world().hints(); }
    static std::string nameOf(const HoTask* task) {
        return task != nullptr ? task->name->name : "none";
    }
    std::string request() { return nameOf(hints().requestHint()); }
    // The list (1 to 8) of the last request that holds the task, or 0.
    int listOf(const std::string& task) {
        for (size_t n = 0; n < HoWorldHints::kLists; ++n) {
            for (const HoTask* t : hints().lists()[n]) {
                if (nameOf(t) == task) return int(n) + 1;
            }
        }
        return 0;
    }
    // The lines printed during one request.
    Lines requestLines() {
        w.lines.clear();
        hints().requestHint();
        return w.lines;
    }

    SceneWorld w;
};

// A task with an element of its own name whose on_hint sets Show_hint.
std::string leveled(const std::string& name, const std::string& level) {
    return "task " + name + " \"\" $" + name + " {\n    fun .on_hint { set ##Show_hint " + level +
           " }\n    do { }\n}\n";
}

// Each task of the table has an element of its own name (but no_element), is
// enabled, and has an on_hint setting its level when the table gives one.
TEST_F(HintTest, OwnTasksGoToTheListOfTheirLevelAndName) {
    const struct {
        const char* task;
        const char* level;  // Show_hint set by on_hint; "" for none
        int list;           // 0: not hinted
        const char* declaration = "task";
        const char* using_ = "";  // the using object
        const char* init = "";    // more of the init body
    } cases[] = {
        {"urgent", "3", 1},
        {"portal_urgent", "3", 1},
        {"high", "2", 2},
        {"rounded_up_to_high", "1.95", 2},
        {"just_below_urgent", "2.94", 2},
        {"plain", "", 3},
        {"rounded_up_to_normal", "0.55", 3},
        {"zz_drawer", "", 4},
        {"portal_garden", "", 7},
        {"low", "0.54", 6},
        {"zz_low", "0.5", 6},
        {"portal_low", "0.3", 8},
        {"barely", "0.02", 6},
        {"silent", "0", 0},
        {"tiny", "0.01", 0},
        {"negative", "-1", 0},
        {"optional", "", 0, "task", "", "set @optional.is_optional 1"},
        {"lifted", "1", 3, "task", "", "set @lifted.is_optional 1"},  // on_hint decides
        {"action_x", "", 0, "action"},
        {"action_urged", "3", 0, "action"},
        {"hidden", "", 0, "task", "", "hide $hidden"},
        {"no_element", "", 3},
        // Uses: offered when what they use is there.
        {"use_shown", "", 3, "task", " $plain"},
        {"use_hidden", "", 0, "task", " $hidden"},
        // A way offered itself from Show_hint 1.999 on, else followed.
        {"way_now", "2", 2, "task", " +hall"},
        {"way_later", "1.99", 0, "task", " +hall"},
    };
    std::string init = "init {\n", tasks;
    std::vector<std::string> elements;
    for (const auto& c : cases) {
        const std::string name = c.task;
        const bool element = name != "no_element";
        if (element) elements.push_back(name);
        init += "    enable @" + name + "\n    " + c.init + "\n";
        tasks += std::string(c.declaration) + " " + name +
                 (element ? " \"\" $" + name + c.using_ : std::string()) + " {\n";
        if (*c.level) {
            tasks += "    fun .on_hint { set ##Show_hint " + std::string(c.level) + " }\n";
        }
        tasks += "    do { }\n}\n";
    }
    build({{"hall", elements, init + "}\n" + tasks}});

    EXPECT_EQ(listOf(request()), 1);
    for (const auto& c : cases) EXPECT_EQ(listOf(c.task), c.list) << c.task;
}

// A task of another scene is hinted as the way to it, at a level of at most 10,
// in the list of the way's name; with the way's blocker an enabled action of
// the hall, that action is hinted instead.
struct RedirectCase {
    const char* way;
    const char* level;  // Show_hint of the attic's task
    bool blocked;       // the way's blocker: the enabled action oil
    const char* hint;
    int list;
};

void PrintTo(const RedirectCase& c, std::ostream* out) {
    *out << c.way << " to a task at " << c.level << (c.blocked ? ", blocked" : "");
}

class HintRedirectTest : public HintTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(HintRedirectTest, RedirectedTasksTakeTheWaysNameAndAtMostTheNormalLevel) {
    const RedirectCase& c = GetParam();
    const std::string way = c.way;
    std::string hall = "init {\n    enable @" + way + "\n    enable @oil\n";
    if (c.blocked) hall += "    set @" + way + ".blocker @oil\n";
    hall += "}\ntask " + way + " \"\" $" + way + " +attic { do { } }\naction oil { do { } }\n";
    build({{"hall", {way}, hall},
           {"attic", {"chest"}, "init { enable @chest }\n" + leveled("chest", c.level)}});
    const std::string hint = request();
    EXPECT_EQ(hint, c.hint);
    EXPECT_EQ(listOf(hint), c.list);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HintRedirectTest,
    ::testing::Values(RedirectCase{"door", "3", false, "door", 5},
                      RedirectCase{"door", "1", false, "door", 5},
                      RedirectCase{"zz_door", "1", false, "zz_door", 4},
                      RedirectCase{"portal_attic", "3", false, "portal_attic", 7},
                      RedirectCase{"door", "0.5", false, "door", 6},
                      RedirectCase{"portal_attic", "0.5", false, "portal_attic", 8},
                      RedirectCase{"door", "1", true, "oil", 5},
                      RedirectCase{"door", "0", false, "none", 0}));

// A task of another scene waits for its own blocker too: the way there is
// hinted only when the task behind it can be done. The parameter is how the
// attic's lock task, the chest's blocker, stands.
class HintFarBlockerTest : public HintTest,
                           public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(HintFarBlockerTest, AWayLeadsOnlyToATaskThatIsNotHeldBack) {
    const auto& [lock, hint] = GetParam();
    build({{"hall", {"door"}, "init { enable @door }\ntask door \"\" $door +attic { do { } }\n"},
           {"attic", {"chest", "lock"},
            std::string("init {\n    enable @chest\n    ") + lock +
                "\n    set @chest.blocker @lock\n}\n"
                "task chest \"\" $chest { do { } }\ntask lock \"\" $lock { do { } }\n"}});
    EXPECT_EQ(request(), hint);
}

// An enabled lock is itself to do, and is hinted through the door.
INSTANTIATE_TEST_SUITE_P(Locks, HintFarBlockerTest,
                         ::testing::Values(std::pair{"disable @lock", "none"},
                                           std::pair{"enable @lock", "door"},
                                           std::pair{"complete @lock", "door"}));

// Scenes that many ways lead to, in circles, are searched once each: the main
// scenes through the far queue, the small sub_ scenes through the near one.
// A blocked scene is not searched at all. Each scene's probe tells when its
// scene is searched.
TEST_F(HintTest, EveryReachableSceneIsSearchedOnce) {
    const auto ways = [](const char* scene, const std::vector<std::string>& to) {
        std::string init = "init {\n    enable @probe\n", tasks;
        for (size_t n = 0; n < to.size(); ++n) {
            const std::string name = "w" + std::to_string(n);
            init += "    enable @" + name + "\n";
            tasks += "task " + name + " \"\" $" + name + " +" + to[n] + " { do { } }\n";
        }
        return init + "}\n" + tasks + "task probe {\n    fun .on_hint { print " + scene +
               " }\n    do { }\n}\n";
    };
    build({{"hall",
            {"w0", "w1", "w2", "w3", "w4"},
            ways("hall", {"attic", "sub_cellar", "attic", "sub_well", "vault"})},
           {"attic", {"w0", "w1", "w2"}, ways("attic", {"hall", "sub_cellar", "attic"})},
           {"sub_cellar", {"w0", "w1"}, ways("sub_cellar", {"sub_well", "hall"})},
           {"sub_well", {"w0", "w1"}, ways("sub_well", {"sub_cellar", "sub_well"})},
           {"vault", {"w0"}, "init { set #is_blocked 1 }\n" + ways("vault", {"hall"})}});
    // The near queue first; taking an entry moves the last one into its place.
    EXPECT_EQ(requestLines(), (Lines{"hall", "sub_cellar", "sub_well", "attic"}));
}

// While a task is forced, only it and the tasks whose is_forced_task is 0.01 or
// more are hinted; the forced one at once, at its own level, unless its own
// is_forced_task holds it back.
TEST_F(HintTest, AForcedTaskIsHintedAtItsOwnLevel) {
    build(
        {{"hall",
          {"urgent", "optional", "plain", "helper", "held_back"},
          "init {\n    enable @urgent\n    enable @optional\n    enable @plain\n"
          "    enable @helper\n    enable @held_back\n    set @optional.is_optional 1\n"
          "    set @helper.is_forced_task 0.5\n    set @held_back.is_forced_task 0.005\n}\n" +
              leveled("urgent", "3") +
              "task optional \"\" $optional { do { } }\ntask plain \"\" $plain { do { } }\n"
              "task helper \"\" $helper { do { } }\ntask held_back \"\" $held_back { do { } }\n"}});
    HoValue& forced = *findVariable(world().runtime()->globalScript.get(), HO_KIND_PLAIN,
                                    intern("forced_task"), nullptr, nullptr, true);
    const struct {
        const char* forced;
        const char* hint;
        int list;  // of the forced task
    } cases[] = {
        {"urgent", "urgent", 1},
        {"optional", "helper", 6},
        {"plain", "", 3},  // beside the helper, also in list 3: either
        {"held_back", "helper", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        forced = *findVariable(world().flow().activeScene()->script, HO_KIND_TASK, intern(c.forced),
                               nullptr, nullptr, false);
        const std::string hint = request();
        if (*c.hint) {
            EXPECT_EQ(hint, c.hint);
        }
        EXPECT_EQ(listOf(c.forced), c.list);
        EXPECT_EQ(listOf("helper"), 3);
        for (const char* other : {"urgent", "optional", "plain", "held_back"}) {
            if (std::string(other) != c.forced) {
                EXPECT_EQ(listOf(other), 0) << other;
            }
        }
    }
}

// The tasks made for each element of a task are held back by the task's
// blocker while they have none of their own.
TEST_F(HintTest, SubTasksWaitForTheirParentsBlocker) {
    build({{"hall", {"a", "b"},
            "init {\n    enable @pick\n    enable @oil\n}\n"
            "task pick \"\" ~both { do { } }\ntask never { do { } }\naction oil { do { } }\n",
            "C both\nc a\nc b\n"}});
    HoScript* script = world().flow().activeScene()->script;
    const auto task = [script](const char* name) {
        return static_cast<HoTask*>(
            findVariable(script, HO_KIND_TASK, intern(name), nullptr, nullptr, false)->object);
    };
    HoTask* pick = task("pick");
    ASSERT_NE(pick->firstSubTask, nullptr);
    EXPECT_NE(request(), "none");
    EXPECT_EQ(hints().lists()[2].size(), 2u);
    pick->blocker = task("never")->asValue;
    EXPECT_EQ(request(), "none");
    pick->blocker = task("oil")->asValue;
    EXPECT_EQ(request(), "oil");
    // A sub-task's own blocker counts before its parent's.
    pick->firstSubTask->blocker = task("never")->asValue;
    pick->blocker = kNoneValue;
    EXPECT_EQ(request(), nameOf(pick->firstSubTask->next));
}

// The glitter request looks at the active scene alone: a way into a main scene
// is neither followed nor hinted, a way into a small scene is hinted as it is.
TEST_F(HintTest, GlitterHintsTheActiveSceneAlone) {
    build({{"hall",
            {"door", "hatch"},
            "init {\n    enable @door\n    enable @hatch\n}\n"
            "task door \"\" $door +attic { do { } }\n"
            "task hatch \"\" $hatch +sub_cellar { do { } }\n"},
           {"attic", {"chest"}, "init { enable @chest }\ntask chest \"\" $chest { do { } }\n"},
           {"sub_cellar",
            {"barrel"},
            "init { enable @barrel }\ntask barrel \"\" $barrel { do { } }\n"}});
    EXPECT_EQ(nameOf(hints().requestGlitterHint()), "hatch");
    EXPECT_EQ(listOf("hatch"), 3);
    EXPECT_EQ(listOf("door"), 0);
    // The full request searches the small scene first: its barrel is hinted
    // through the hatch, and the search stops before the attic.
    EXPECT_EQ(request(), "hatch");
    EXPECT_EQ(listOf("hatch"), 5);
    EXPECT_EQ(listOf("door"), 0);
}

// Portals of the active scene itself are hinted before the portals that only
// lead to something to do, without the thinning.
TEST_F(HintTest, TheActiveScenesOwnPortalsComeFirst) {
    build({{"hall",
            {"portal_attic", "portal_a", "portal_b"},
            "init {\n    enable @portal_attic\n    enable @portal_a\n    enable @portal_b\n}\n"
            "task portal_attic \"\" $portal_attic +attic { do { } }\n"
            "task portal_a \"\" $portal_a { do { } }\ntask portal_b \"\" $portal_b { do { } }\n"},
           {"attic", {"chest"}, "init { enable @chest }\ntask chest \"\" $chest { do { } }\n"}});
    for (int n = 0; n < 8; ++n) {
        const std::string hint = request();
        EXPECT_TRUE(hint == "portal_a" || hint == "portal_b") << hint;
        EXPECT_EQ(hints().startPortalCount(), 2);
        EXPECT_EQ(hints().lists()[6].size(), 3u);
    }
}

// Before the pick from list 8 (or 7) portals back to the previous play scene
// go, each moved into the freed place by the last entry; the moved one is not
// looked at again, and nothing else goes.
TEST_F(HintTest, ThinningDropsPortalsBackButNotTheOneMovedForward) {
    const std::string portal = "{\n    fun .on_hint { set ##Show_hint 0.3 }\n    do { }\n}\n";
    build({{"hall", {"portal_attic", "portal_garden"},
            "init {\n    enable @portal_back\n    enable @portal_on\n    enable @portal_again\n}\n"
            "task portal_back \"\" $portal_attic " + portal +
                "task portal_on \"\" $portal_garden " + portal +
                "task portal_again \"\" $portal_attic " + portal},
           {"attic", {}, ""}});
    HoScene* hall = world().flow().playScene();
    w.playScene(world().findScene("attic"));
    w.playScene(hall);
    ASSERT_EQ(world().flow().previousPlayScene(), world().findScene("attic"));
    EXPECT_NE(request(), "none");
    EXPECT_EQ(hints().startPortalCount(), 0);
    ASSERT_EQ(hints().lists()[7].size(), 2u);
    EXPECT_EQ(nameOf(hints().lists()[7][0]), "portal_again");
    EXPECT_EQ(nameOf(hints().lists()[7][1]), "portal_on");
}

// get_hint_offset: the hot spot's centre turned by the element's angle, or by
// the angle of the element its hotspot property names, with that one's centre.
TEST_F(HintTest, HintOffsetIsTheHotspotCentreTurnedByTheAngle) {
    SceneWorld& s = w;
    HoScene* hall = s.topScene("hall");
    readSceneText(hall, hall,
                  "V 1\nO lever\nD 40 40\nW 10 4\nA 1\nK 90\n"
                  "O plate\nD 40 40\nW 6 -2\nA 1\nK 180\n"
                  "O flat\nD 40 40\nW 3 5\n",
                  "hall.scene", true);
    for (HoElement* e : hall->elements) hall->updateOrder.push_back(e);
    hall->loaded = true;
    prepareScene(hall);
    world().initialize(false);
    world().startup().setStage(HoStage::kPlaying);
    s.playScene(hall);
    EXPECT_EQ(s.run(hall,
                    "init {\n"
                    "    get_hint_offset $flat %x %y\n    print %x %y\n"
                    "    get_hint_offset $lever %x %y\n    print %x %y\n"
                    "    set $flat.hotspot $plate\n"
                    "    get_hint_offset $flat %x %y\n    print %x %y\n"
                    "    set %x 7\n    get_hint_offset 5 %x %y\n    print %x\n"
                    "}\n"),
              (Lines{"3 5", "4 -10", "-6 2", "7"}));
}

}  // namespace

namespace inventory_test {
namespace {

// Twelve items in the bar, eight shown: key, coin, box, gem, item_n0 .. item_n7.
// item_n5 (bar index 9) is clicked through key_click instead of the key.
class HintInventoryTest : public InventoryWorld {
protected:
    HintInventoryTest() { extraItems = 8; }
    void SetUp() override {
        InventoryWorld::SetUp();
        script(
            "pick_item ^item_key\npick_item ^item_coin\npick_item ^item_box\npick_item ^gem\n"
            "set ^item_key.item_click_task 0\nset ^item_n5.item_click_task inventory::@key_click");
        for (HoItem* i : extra) inventory().pickItem(i, 1);
        global("force_inventory") = numberValue(1);
        step(3);
        ASSERT_EQ(inventory().bar().size(), 12u);
    }
    // Brings the item into view and steps until the bar stands still.
    void show(HoItem* item) {
        bar().forcePositionByItem() = item->self;
        step();
        for (int i = 0; i < 200 && bar().scrollPosition() != float(bar().firstVisibleIndex());
             ++i) {
            step();
        }
    }
    std::string request() {
        const HoTask* task = world().hints().requestHint();
        return task != nullptr ? task->name->name : "none";
    }
};

// While an item is forced, its click task is hinted (at the normal level), or
// the scroll button that brings the item into view.
TEST_F(HintInventoryTest, AnItemOutOfSightIsHintedAsTheScrollButtonTowardsIt) {
    const struct {
        const char* shown;   // the item brought into view first
        const char* forced;  // forced_item
        const char* hint;
    } cases[] = {
        {"item_key", "item_box", "box_click"}, {"item_key", "item_n5", "inventory_right"},
        {"item_n7", "item_n5", "key_click"},   {"item_n7", "item_box", "inventory_left"},
        {"item_n7", "item_n7", "none"},  // no click task
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " " + c.forced);
        show(item(c.shown));
        global("forced_item") = item(c.forced)->self;
        EXPECT_EQ(request(), c.hint);
    }
}

}  // namespace
}  // namespace inventory_test

namespace inventory_test {
namespace {

// The items the player holds are hinted only when nothing in reach is, and not
// where the play scene hides the inventory: a forced item's click task is
// hinted, unless the setting of the case (undone after it) says otherwise.
TEST_F(HintInventoryTest, HeldItemsAreHintedOnlyWhereTheInventoryIs) {
    const struct {
        const char* change;
        const char* undo;
        const char* hint;
    } cases[] = {
        {"", "", "box_click"},
        {"set +hall.No_inventory 1", "set +hall.No_inventory 0", "none"},
        {"set +hall.No_hud 0.5", "set +hall.No_hud 0", "none"},
        {"set +hall.inventory_hidden 0.6", "set +hall.inventory_hidden 0", "none"},
        {"set +hall.inventory_hidden 0.5", "", "box_click"},
        // A forced task stops the items unless the forced item lies in the bar.
        {"set ##forced_task inventory::@gem_click", "", "box_click"},
        {"set ^item_box.holder hall::$lamp", "set ^item_box.holder 0", "none"},
        {"set ##forced_task 0\nset ^item_box.holder hall::$lamp", "set ^item_box.holder 0",
         "box_click"},
        // Every piece used: nothing left to do with it.
        {"use ^item_box", "", "none"},
    };
    global("forced_item") = item("item_box")->self;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        script(c.change);
        EXPECT_EQ(request(), c.hint);
        script(c.undo);
    }
}

}  // namespace
}  // namespace inventory_test
