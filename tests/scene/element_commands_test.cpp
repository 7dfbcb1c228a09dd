// The element commands as scripts use them: list operands, visibility and
// activity, transform overrides, blending, timelines, fades and blends, hit
// checks, and the sound and particle requests they leave for the media layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "media/resource_cache.h"
#include "scene/element_commands.h"
#include "scene/scene_update.h"
#include "scene_world.h"

namespace {

using Lines = std::vector<std::string>;

HoValue number(float n) { return HoValue{HoValueType::number, n, nullptr}; }

// Fixture: a top scene "room" holding a, c, door_1 and door_2 in update order, plus group pair
// with a and door_1, so "~pair" cases must reach both members while c and door_2 stay free as
// sources or untouched controls.
class ElementCommandTest : public ::testing::Test {
protected:
    ElementCommandTest() {
        // Installing twice must be harmless: the world may already have done it.
        EXPECT_TRUE(installElementCommands(w.world.runtime()));
        EXPECT_TRUE(installElementCommands(w.world.runtime()));
        room = w.topScene("room");
        a = element("a");
        c = element("c");
        door1 = element("door_1");
        door2 = element("door_2");
        pair = w.world.createGroup(room, intern("pair"));
        w.world.addGroupMember(pair, a);
        w.world.addGroupMember(pair, door1);
    }

    // Creates an element with a null parent in room and appends it to room->updateOrder, the list
    // that the scene step used by update() works through.
    HoElement* element(const char* name) {
        HoElement* e = w.world.createElement(room, nullptr, intern(name));
        room->updateOrder.push_back(e);
        return e;
    }

    // Compiles one script in which case i's body handles the signal !case_i;
    // `rest` is added as it is (functions, tasks, an init body).
    Lines load(const std::vector<std::string>& bodies, const std::string& rest = "") {
        // Puts rest first, then one handler per body; for example bodies {"show $a"} add "\non
        // !case_0 {\nshow $a\n}\n" after rest.
        std::string text = rest;
        for (size_t i = 0; i < bodies.size(); ++i) {
            text += "\non !case_" + std::to_string(i) + " {\n" + bodies[i] + "\n}\n";
        }
        return w.run(room, text);
    }
    // Index i pairs with the handler load built from bodies[i], so tests fire by the position of
    // their case.
    Lines fire(size_t i) { return w.fire(room, ("case_" + std::to_string(i)).c_str()); }

    // Steps the scene once so that transforms and corners follow the fields.
    void update() { stepScene(room, false); }

    SceneWorld w;
    HoScene* room = nullptr;
    HoElement* a = nullptr;
    HoElement* c = nullptr;
    HoElement* door1 = nullptr;
    HoElement* door2 = nullptr;
    HoGroup* pair = nullptr;  // a and door_1
};

// ---- Visibility and activity ----

// Flags of one element as "visible active modified", e.g. "101".
std::string flags(const HoElement* e) {
    std::string text;
    // Order is visible, active, modified, so "101" reads visible, inactive, modified.
    for (bool flag : {e->visible, e->active, e->modified}) text += flag ? '1' : '0';
    return text;
}

// From the tables: show and start set the flags they name, hide clears both visible and active,
// stop clears only active, and reset leaves both and only marks; each of these marks the element
// even when nothing changes, for example "hide ~pair" turns a from "000" into "001". A string, a
// number or a scene operand is skipped without output.
TEST_F(ElementCommandTest, VisibilityAndActivityReachEveryListedElement) {
    const struct {
        const char* body;
        Lines flags;  // a, door_1, door_2 from hidden a, shown door_1, inactive door_2
    } cases[] = {
        {"show $a", {"111", "110", "100"}},
        {"hide ~pair", {"001", "001", "100"}},
        {"start $door[]", {"000", "111", "111"}},
        {"stop ~pair", {"001", "101", "100"}},
        {"reset $door_2", {"000", "110", "101"}},
        {"show \"a\"\nhide 5\nstart +room", {"000", "110", "100"}},
    };
    std::vector<std::string> bodies;
    for (const auto& testCase : cases) bodies.push_back(testCase.body);
    load(bodies);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].body);
        // The cases share one fixture, so each starts from the same baseline written into the
        // table's comment.
        a->visible = a->active = false;
        door1->visible = door1->active = true;
        door2->visible = true;
        door2->active = false;
        a->modified = door1->modified = door2->modified = false;
        EXPECT_EQ(fire(i), Lines{});
        EXPECT_EQ((Lines{flags(a), flags(door1), flags(door2)}), cases[i].flags);
    }
}

// A running fade ends before the element is shown or hidden, so that its end
// cannot undo the command.
TEST_F(ElementCommandTest, ShowAndHideEndARunningFade) {
    load({"show $a", "hide $a"});
    // Starts a fade through the runtime's own routine so that the command has one to end.
    fadeElement(a, false, 50, true, nullptr);
    ASSERT_TRUE(a->effects.fading);
    fire(0);
    EXPECT_FALSE(a->effects.fading);
    EXPECT_TRUE(a->visible && a->active);
    // A second fade is started before the hide, so both commands are checked against a running
    // fade.
    fadeElement(a, true, 50, true, nullptr);
    fire(1);
    EXPECT_FALSE(a->effects.fading);
    EXPECT_FALSE(a->visible || a->active);
}

// Only "begun" and "rewound" print: start and reset call the functions stored in the task's start
// and reset fields, stop's field holds the number 5 and prints nothing, the do block's "opened"
// does not appear during this signal, and the statement still goes on to start $a.
TEST_F(ElementCommandTest, TasksAnswerThroughTheirHandlerFunctions) {
    const std::string rest =
        "fun begin {\nprint begun\n}\nfun rewind {\nprint rewound\n}\n"
        "task door_task {\ndo {\nprint opened\n}\n}\n"
        "init {\nset @door_task.start &begin\nset @door_task.reset &rewind\n"
        "set @door_task.stop 5\n}\n";
    load({"start @door_task\nstop @door_task\nreset @door_task\nstart $a"}, rest);
    a->active = false;
    EXPECT_EQ(fire(0), (Lines{"begun", "rewound"}));
    EXPECT_TRUE(a->active);
}

// ---- Transform overrides ----

TEST_F(ElementCommandTest, MoveFollowsAnElementOrAPointOrSwitchesOff) {
    const struct {
        const char* body;
        bool overrides;
        float x, y;
    } cases[] = {
        {"move ~pair 10 20", true, 10, 20},
        {"move ~pair $c", true, 7, 8},
        {"move ~pair none", false, 0, 0},
        {"move ~pair 10", false, 0, 0},
        {"move ~pair", false, 0, 0},
    };
    std::vector<std::string> bodies;
    for (const auto& testCase : cases) bodies.push_back(testCase.body);
    load(bodies);
    c->absX = number(7);
    c->absY = number(8);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].body);
        for (HoElement* e : {a, door1}) {
            // Each element starts with the opposite override flag, so the test sees the command
            // change it.
            e->overridesPosition = !cases[i].overrides;
            e->overrideX = e->overrideY = 0;
        }
        fire(i);
        for (const HoElement* e : {a, door1}) {
            EXPECT_EQ(e->overridesPosition, cases[i].overrides);
            EXPECT_EQ(e->overrideX, cases[i].x);
            EXPECT_EQ(e->overrideY, cases[i].y);
        }
    }
}

// a shows c's position as it was when move last ran: 100 after the first move although c's base is
// then 150, and 150 only once the move fires again.
TEST_F(ElementCommandTest, MoveToAnElementTakesItsPositionEachTime) {
    load({"move $a $c"});
    c->baseX = 100;
    update();
    fire(0);
    c->baseX = 150;
    update();
    EXPECT_EQ(a->absX.number, 100);
    fire(0);
    update();
    EXPECT_EQ(a->absX.number, 150);
}

// set_z and rotate take a number, an element whose z or angle is read (30 from c), or none or
// nothing to switch the override off.
TEST_F(ElementCommandTest, DepthAndAngleOverrides) {
    const struct {
        const char* body;
        bool overrides;
        float value;
    } cases[] = {
        {"set_z $a 5\nrotate $a 5", true, 5},
        {"set_z $a $c\nrotate $a $c", true, 30},
        {"set_z $a none\nrotate $a", false, 0},
    };
    std::vector<std::string> bodies;
    for (const auto& testCase : cases) bodies.push_back(testCase.body);
    load(bodies);
    c->z = number(30);
    c->angle = number(30);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].body);
        a->overridesZ = a->overridesAngle = !cases[i].overrides;
        a->overrideZ = a->overrideAngle = 0;
        fire(i);
        EXPECT_EQ(a->overridesZ, cases[i].overrides);
        EXPECT_EQ(a->overrideZ, cases[i].value);
        EXPECT_EQ(a->overridesAngle, cases[i].overrides);
        EXPECT_EQ(a->overrideAngle, cases[i].value);
    }
}

// The first operand is alpha, default 1; red, green and blue follow, each defaulting to 1. The
// colour is switched on only when a channel differs from 1 by more than a small margin: 1.0005 and
// 0.9995 count as white, 1.002 does not. When it stays off, the channels keep their earlier
// values, shown by the 9 written before each case.
TEST_F(ElementCommandTest, BlendSetsAlphaAndAColourOnlyWhenOneDiffersFromWhite) {
    const struct {
        const char* body;
        float alpha;
        bool coloured;
        float red, green, blue;
    } cases[] = {
        {"blend ~pair", 1, false, 9, 9, 9},
        {"blend ~pair 0.5", 0.5f, false, 9, 9, 9},
        {"blend ~pair 0.5 1 0.25", 0.5f, true, 1, 0.25f, 1},
        {"blend ~pair 1 1 1 0.5", 1, true, 1, 1, 0.5f},
        {"blend ~pair 1 1.0005 0.9995", 1, false, 9, 9, 9},
        {"blend ~pair 1 1.002", 1, true, 1.002f, 1, 1},
    };
    std::vector<std::string> bodies;
    for (const auto& testCase : cases) bodies.push_back(testCase.body);
    load(bodies);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].body);
        for (HoElement* e : {a, door1}) {
            // Starts the colour flag opposite to the expected one so that a change is visible.
            e->blendColour = !cases[i].coloured;
            e->blendRed = e->blendGreen = e->blendBlue = 9;
        }
        fire(i);
        for (const HoElement* e : {a, door1}) {
            EXPECT_EQ(e->alpha.type, HoValueType::number);
            EXPECT_FLOAT_EQ(e->alpha.number, cases[i].alpha);
            EXPECT_EQ(e->blendColour, cases[i].coloured);
            EXPECT_FLOAT_EQ(e->blendRed, cases[i].red);
            EXPECT_FLOAT_EQ(e->blendGreen, cases[i].green);
            EXPECT_FLOAT_EQ(e->blendBlue, cases[i].blue);
        }
    }
}

// An element operand lends its image or size and marks the target; none or a missing source clears
// the link, here only a's size, while door_1 keeps c.
TEST_F(ElementCommandTest, ImageAndSizeAreBorrowedUntilNone) {
    load({"set_image ~pair $c\nset_size ~pair $c", "set_image ~pair none\nset_size $a"});
    fire(0);
    EXPECT_EQ(a->imageElement, c);
    EXPECT_EQ(door1->sizeElement, c);
    EXPECT_TRUE(door1->modified);
    fire(1);
    EXPECT_EQ(a->imageElement, nullptr);
    EXPECT_EQ(door1->imageElement, nullptr);
    EXPECT_EQ(a->sizeElement, nullptr);
    EXPECT_EQ(door1->sizeElement, c);
}

// ---- Timelines, fades and blends ----

int32_t busyEntries(const HoWorld& world, const char* reason) {
    int32_t n = 0;
    for (int32_t i = 0; i < world.flow().busy().count(); ++i) {
        n += std::string(world.flow().busy()[i].reason) == reason;
    }
    return n;
}

TEST_F(ElementCommandTest, AnimateTakesSecondsIntoTheSegment) {
    const struct {
        const char* body;
        int32_t from, to;
        float speed;
        bool quiet;
    } cases[] = {
        {"animate ~pair 1 2", -100, -200, 1, false},
        {"animate ~pair 1", -100, -100, 1, false},
        {"animate ~pair 2 0 3", -200, 0, 3, false},
        {"animate ~pair -0.5 0.25 0.001", -50, -25, 0.01f, false},
        {"animate ~pair", 0, 0, 1, false},
        {"animate_fx ~pair 1 2", -100, -200, 1, true},
    };
    std::vector<std::string> bodies;
    for (const auto& testCase : cases) bodies.push_back(testCase.body);
    load(bodies);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].body);
        w.world.flow().clearBusy();
        fire(i);
        for (const HoElement* e : {a, door1}) {
            EXPECT_EQ(e->animateFrom, cases[i].from);
            EXPECT_EQ(e->animateTo, cases[i].to);
            EXPECT_FLOAT_EQ(e->speed, cases[i].speed);
            EXPECT_EQ(e->animating, cases[i].from != cases[i].to);
            EXPECT_EQ(e->animateQuiet, cases[i].quiet);
            EXPECT_NE(e->animateKey, nullptr);
        }
        // One busy entry per statement, however many elements it animates.
        const bool busy = !cases[i].quiet && cases[i].from < 0 && cases[i].from != cases[i].to;
        EXPECT_EQ(busyEntries(w.world, "ANIMATE"), busy ? 1 : 0);
    }
}

// Each of the eight commands starts either a fade or a blend, in or out, quiet for _fx, with a
// default duration of 20 hundredths, and it marks the element. Only the forms without _fx add one
// FADE or BLEND busy entry.
TEST_F(ElementCommandTest, FadesAndBlendsAreOneRoutineWithThreeSwitches) {
    const struct {
        const char* command;
        bool fade, in, quiet;
    } cases[] = {
        {"fadein", true, true, false},    {"fadein_fx", true, true, true},
        {"fadeout", true, false, false},  {"fadeout_fx", true, false, true},
        {"blendin", false, true, false},  {"blendin_fx", false, true, true},
        {"blendout", false, false, false}, {"blendout_fx", false, false, true},
    };
    std::vector<std::string> bodies;
    for (const auto& testCase : cases) bodies.push_back(std::string(testCase.command) + " ~pair");
    load(bodies);
    // With initFlag cleared, the commands do not report the init-time error checked below.
    w.world.runtime()->initFlag = false;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].command);
        for (HoElement* e : {a, door1}) {
            // Fading in starts hidden at alpha 0 and fading out starts shown at alpha 1.
            e->effects = HoElementEffects{};
            e->visible = !cases[i].in;  // start away from the target state
            e->alpha = number(cases[i].in ? 0.0f : 1.0f);
        }
        w.world.flow().clearBusy();
        EXPECT_EQ(fire(i), Lines{});
        for (const HoElement* e : {a, door1}) {
            const HoElementEffects& fx = e->effects;
            EXPECT_EQ(fx.fading, cases[i].fade);
            EXPECT_EQ(fx.blending, !cases[i].fade);
            EXPECT_EQ(cases[i].fade ? fx.fadeDuration : fx.blendDuration, 20);
            EXPECT_EQ(cases[i].fade ? fx.fadingIn : fx.blendingIn, cases[i].in);
            EXPECT_EQ(cases[i].fade ? fx.fadeQuiet : fx.blendQuiet, cases[i].quiet);
            EXPECT_TRUE(e->modified);
        }
        EXPECT_EQ(busyEntries(w.world, cases[i].fade ? "FADE" : "BLEND"), cases[i].quiet ? 0 : 1);
    }
}

TEST_F(ElementCommandTest, EffectDurationsAreRoundedHundredths) {
    // Durations are in hundredths, rounded: 0.506 gives 51 and 1.5 gives 150; -1 leaves no time,
    // so the fade ends at once and a ends hidden.
    load({"fadeout $a 0.506", "fadeout $a -1", "blendout $a 1.5"});
    w.world.runtime()->initFlag = false;
    fire(0);
    EXPECT_EQ(a->effects.fadeDuration, 51);
    // Clears the first fade and shows a again, so the second case starts from a visible element.
    a->effects = HoElementEffects{};
    a->visible = true;
    fire(1);  // no time left: the fade ends at once
    EXPECT_FALSE(a->effects.fading);
    EXPECT_FALSE(a->visible);
    fire(2);
    EXPECT_EQ(a->effects.blendDuration, 150);
}

TEST_F(ElementCommandTest, FadesDuringInitialisationAreReportedAndStillRun) {
    const Lines lines = w.run(room, "init {\nfadeout $a\nblendout_fx $c 1\n}\n");
    EXPECT_EQ(lines, (Lines{"ERROR in script room (room, line 2): Fade command should not be "
                            "used in init",
                            "ERROR in script room (room, line 3): Fade command should not be "
                            "used in init"}));
    EXPECT_TRUE(a->effects.fading);
    EXPECT_TRUE(c->effects.blending);
}

// ---- Hit checks ----

class ElementCommandCheckHitTest : public ElementCommandTest {
protected:
    ElementCommandCheckHitTest() {
        box = sized("box", 100, 100, 300, 200);  // 250..350 x 150..250
        // Centred on the same point as box, so it spans 290..310 x 190..210, inside the box.
        coin = sized("coin", 20, 20, 300, 200);
    }

    HoElement* sized(const char* name, float width, float height, float x, float y) {
        HoElement* e = element(name);
        e->width = width;
        e->height = height;
        e->baseX = x;
        e->baseY = y;
        return e;
    }

    HoElement* box = nullptr;
    HoElement* coin = nullptr;
};

// The probe's four corners must all be inside unless a count follows. At 345 the coin spans
// 335..355, so only its two left corners are inside: the default fails, 2 succeeds, 3 fails, and
// 0.4 fails too. At 500 no corner is inside. A point counts when inside (340, 200) but not on the
// right edge (350, 200). A missing probe sets the target to none, printed "?".
TEST_F(ElementCommandCheckHitTest, CountsTheProbesCornersInsideTheShape) {
    const struct {
        float coinX;
        const char* operands;
        const char* result;
    } cases[] = {
        {300, "$coin", "1"},    {345, "$coin", "?"},    {345, "$coin 2", "1"},
        {345, "$coin 3", "?"},  {500, "$coin 1", "?"},  {345, "$coin 0.4", "?"},
        {300, "340 200", "1"},  {300, "350 200", "?"},  {300, "", "?"},
    };
    std::vector<std::string> bodies;
    for (const auto& testCase : cases) {
        // %r starts at 5, so each result shows whether check_hit overwrote it with 1 or none.
        bodies.push_back(std::string("set %r 5\ncheck_hit %r $box ") + testCase.operands +
                         "\nprint %r");
    }
    load(bodies);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].operands);
        coin->baseX = cases[i].coinX;
        update();
        EXPECT_EQ(fire(i), Lines{cases[i].result});
    }
}

// A number as the shape still turns the target into none; when the target is itself a number,
// nothing prints and no error is raised.
TEST_F(ElementCommandCheckHitTest, TheTargetBecomesNoneWhateverTheShape) {
    load({"set %r 5\ncheck_hit %r 7 $coin\nprint %r", "check_hit 5 $box 300 200"});
    update();
    EXPECT_EQ(fire(0), Lines{"?"});
    EXPECT_EQ(fire(1), Lines{});
}

// The probe's hit polygons stand in for its corners, placed by its scale, angle
// and position: here a square that only a probe turned by +90 degrees and scaled
// by 2 puts into the shape.
TEST_F(ElementCommandCheckHitTest, PolygonsOfTheProbeReplaceItsCorners) {
    // Worked through: the points scaled by 2 span 50..70 by -10..10; turned +90 about the coin's
    // centre (300, 200) they land at 290..310 x 130..150, inside the shrunken box, while -90 puts
    // them at y 250..270. The coin's own 200 by 200 corners, doubled, would all lie outside.
    box->height = 40;
    box->baseY = 140;  // 250..350 x 120..160
    coin->width = coin->height = 200;
    coin->baseAngle = 90;
    coin->baseScaleX = coin->baseScaleY = 2;
    HoHotspot* square = w.world.addHotspot(coin, 0, 4);
    const HoPoint points[] = {{25, -5}, {25, 5}, {35, 5}, {35, -5}};
    std::copy(std::begin(points), std::end(points), square->points);
    w.world.finishHotspots(coin);
    load({"check_hit %r $box $coin\nprint %r"});
    update();
    EXPECT_EQ(fire(0), Lines{"1"});
    coin->baseAngle = -90;
    update();
    EXPECT_EQ(fire(0), Lines{"?"});
}

TEST_F(ElementCommandCheckHitTest, TheShapesCropAndHotspotElementsApply) {
    // crop spans 250..270 x 100..300, so cropping the box leaves only that strip: 300 misses and
    // 255 hits; with coin as the hotspot, only 290..310 counts and the results swap.
    HoElement* crop = sized("crop", 20, 200, 260, 200);  // 250..270
    load({"check_hit %r $box 300 200\nprint %r", "check_hit %r $box 255 200\nprint %r"});
    box->cropElement = crop;
    update();
    EXPECT_EQ(fire(0), Lines{"?"});
    EXPECT_EQ(fire(1), Lines{"1"});
    box->cropElement = nullptr;
    box->hotspot = coin->self;  // 290..310
    EXPECT_EQ(fire(0), Lines{"1"});
    EXPECT_EQ(fire(1), Lines{"?"});
}

// ---- Particles ----

TEST_F(ElementCommandTest, ParticleCommandsRecordTheirRequests) {
    HoScene* other = w.topScene("other");
    // a's absolute position (100, 50) and the room view's scale and offset feed the emit points
    // below.
    a->absX = number(100);
    a->absY = number(50);
    room->view.scaleX = 2;
    room->view.offsetX = 10;
    // Case 4 hands a number as the emitter, to save_ps and as the option, and none of these adds a
    // request; case 5 records set_ps_option and save_ps in that order.
    load({"emit $c $a 5 6", "emit $c none 20 30", "emit $c none 20 30 $door_1",
          "emit $c none 20 30 +other", "emit 5 $a\nsave_ps 5\nset_ps_option $c 5 1",
          "set_ps_option $c ps_emit_life_time 1.5\nsave_ps $c",
          "set %v 7\nget_ps_option %v $c ps_emit_life_time\nprint %v"});
    const struct {
        HoScene* scene;
        HoElement* shape;
        float x, y;
    } emits[] = {
        {room, nullptr, 210, 56},          // the source's position plus the offset, scaled
        {room, nullptr, -580, 30},         // through the view about the screen centre
        {room, door1, 20, 30},
        {other, nullptr, 20, 30},
    };
    for (size_t i = 0; i < std::size(emits); ++i) {
        SCOPED_TRACE(i);
        fire(i);
        // Exactly one request per emit; clearing after each case keeps the next case's count at
        // one.
        ASSERT_EQ(w.world.mediaRequests().size(), 1u);
        const HoMediaRequest& r = w.world.mediaRequests()[0];
        EXPECT_EQ(r.kind, HoMediaRequest::kEmit);
        EXPECT_EQ(r.element, c);
        EXPECT_EQ(r.scene, emits[i].scene);
        EXPECT_EQ(r.shape, emits[i].shape);
        EXPECT_FLOAT_EQ(r.x, emits[i].x);
        EXPECT_FLOAT_EQ(r.y, emits[i].y);
        w.world.mediaRequests().clear();
    }
    fire(4);
    EXPECT_TRUE(w.world.mediaRequests().empty());
    fire(5);
    ASSERT_EQ(w.world.mediaRequests().size(), 2u);
    EXPECT_EQ(w.world.mediaRequests()[0].kind, HoMediaRequest::kSetParticleOption);
    EXPECT_EQ(w.world.mediaRequests()[0].element, c);
    EXPECT_EQ(w.world.mediaRequests()[0].option, intern("ps_emit_life_time"));
    EXPECT_FLOAT_EQ(w.world.mediaRequests()[0].value, 1.5f);
    EXPECT_EQ(w.world.mediaRequests()[1].kind, HoMediaRequest::kSaveParticles);
    EXPECT_EQ(w.world.mediaRequests()[1].element, c);
    // get_ps_option writes 0 into %v here, replacing the 7.
    EXPECT_EQ(fire(6), Lines{"0"});
}

}  // namespace
