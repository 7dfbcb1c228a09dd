// The scene update step: timelines and the animate operation, keyframe tracks,
// fades and blends with their busy reasons, transforms with parents and the
// taken object, hover, typing, "when" bodies, the view, the depth sort and
// sprite-sheet frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/scene_update.h"
#include "scene_world.h"

namespace {

// Wraps a float as a number value, leaving the third field null.
HoValue num(float n) { return HoValue{HoValueType::number, n, nullptr}; }

// One keyframe: a time on the element's timeline and the channel value at it.
struct Key {
    int32_t time;
    float value;
};

class SceneUpdate : public ::testing::Test {
protected:
    // Creates an element in the room and adds it to the update order so stepScene visits it; it is
    // placed at (640, 384) unless told otherwise.
    HoElement* element(const char* name, float x = 640, float y = 384) {
        HoElement* e = w.world.createElement(room, nullptr, intern(name));
        room->updateOrder.push_back(e);
        e->baseX = x;
        e->baseY = y;
        return e;
    }
    void track(HoElement* e, float* channel, const std::vector<Key>& keys) {
        // Room is made for one key more than given; keys are stored in the order listed, and count
        // ends as their number.
        HoTrack* t = w.world.createTrack(e, channel, int32_t(keys.size()) + 1);
        for (const Key& key : keys) {
            t->times[t->count] = key.time;
            t->values[t->count++] = key.value;
        }
    }
    // Updates in which time moves, as in a world step.
    void step(int count = 1) {
        // The flag is set before every update because the step itself clears it, as
        // StepEndsByResettingTheRenderFields checks.
        for (int i = 0; i < count; ++i) {
            room->stepping = true;
            stepScene(room, true);
        }
    }
    // An update in which time stands still.
    void settle() { stepScene(room, true); }
    std::vector<std::string> busy() const {
        std::vector<std::string> reasons;
        for (int32_t i = 0; i < w.world.flow().busy().count(); ++i) {
            reasons.push_back(w.world.flow().busy()[i].reason);
        }
        return reasons;
    }
    using Reasons = std::vector<std::string>;

    // Declared before room, whose initializer uses it, so member order makes the world exist
    // first.
    SceneWorld w;
    HoScene* room = w.topScene("room");
};

using SceneUpdateTimeline = SceneUpdate;
using SceneUpdateTracks = SceneUpdate;
using SceneUpdateEffects = SceneUpdate;
using SceneUpdateTransform = SceneUpdate;
using SceneUpdateHover = SceneUpdate;
using SceneUpdateTriggers = SceneUpdate;
using SceneUpdateView = SceneUpdate;
using SceneUpdateOrder = SceneUpdate;

// ---- Tables ----

TEST(SceneUpdateTables, LookUpWholeStepsOfTheTurnInEitherDirection) {
    // Whole turns and negative angles reach the same entries: 450 reads as 90, and −90 gives a
    // sine of −1.
    const struct {
        float degrees, sine, cosine;
    } cases[] = {
        {0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {-90, -1, 0}, {450, 1, 0}, {30, 0.5f, 0.866f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(tableSin(c.degrees), c.sine, 1e-3) << c.degrees;
        EXPECT_NEAR(tableCos(c.degrees), c.cosine, 1e-3) << c.degrees;
    }
    // The index is truncated: just below one table step is still step 0.
    EXPECT_EQ(tableSin(0.005f), 0.0f);
    EXPECT_GT(tableSin(0.006f), 0.0f);
    // Angles beyond any range still give a table entry.
    EXPECT_EQ(tableSin(std::nanf("")), 0.0f);
    EXPECT_TRUE(std::isfinite(tableSin(1e30f)) && std::isfinite(tableCos(-1e30f)));
}

// ---- Timelines ----

TEST_F(SceneUpdateTimeline, AnimationIntoTheSegmentPlaysThenHolds) {
    // Starting at −100, the animation moves one unit per step toward −200. After 99 steps it is at
    // −199 and still running; the 100th lands on −200 and ends it, and later steps hold. Time is
    // the timeline over 100, so −2.
    HoElement* e = element("door");
    animateElement(e, -100, -200, 1, false, nullptr);
    step(99);
    EXPECT_FLOAT_EQ(e->timeline, -199);
    EXPECT_TRUE(e->animating);
    step();
    EXPECT_FLOAT_EQ(e->timeline, -200);
    EXPECT_FALSE(e->animating);
    step(50);
    EXPECT_FLOAT_EQ(e->timeline, -200);
    EXPECT_FLOAT_EQ(e->time.number, -2);
}

// 0 lies in the idle range, so the step after the animation ends carries on to 1.
TEST_F(SceneUpdateTimeline, AnimationBackToZeroRunsOnIntoTheIdleLoop) {
    HoElement* e = element("door");
    animateElement(e, -100, 0, 1, false, nullptr);
    step(100);
    EXPECT_FLOAT_EQ(e->timeline, 0);
    EXPECT_FALSE(e->animating);
    step();
    EXPECT_FLOAT_EQ(e->timeline, 1);
}

// At speed 2, three stepping updates give 6 and time 0.06. The settle adds nothing, the negative
// timeline holds, and stepCount counts only stepping updates.
TEST_F(SceneUpdateTimeline, IdleLoopMovesAtItsSpeedOnlyWhileTheSceneSteps) {
    HoElement* idle = element("idle");
    HoElement* held = element("held");
    idle->speed = 2;
    held->timeline = -50;
    step(3);
    settle();
    EXPECT_FLOAT_EQ(idle->timeline, 6);
    EXPECT_FLOAT_EQ(idle->time.number, 0.06f);
    EXPECT_FLOAT_EQ(held->timeline, -50);
    EXPECT_EQ(room->stepCount, 3);
    // The preparation pass advances time as well.
    room->preparing = true;
    settle();
    EXPECT_FLOAT_EQ(idle->timeline, 8);
}

TEST_F(SceneUpdateTimeline, AnimateClampsItsArguments) {
    // A positive start is clamped to 0, so 50 becomes 0. Equal ends, or 40 to 20 clamped to 0 to
    // 0, leave nothing to animate, and speed 0 is raised to 0.01. In each row the timeline jumps
    // from 77 to the stored start.
    const struct {
        int32_t from, to;
        float speed;
        bool animating;
        int32_t storedFrom, storedTo;
        float storedSpeed;
    } cases[] = {
        {-100, -200, 3, true, -100, -200, 3},
        {50, -20, 1, true, 0, -20, 1},
        {-100, -100, 1, false, -100, -100, 1},
        {40, 20, 1, false, 0, 0, 1},
        {-100, 0, 0, true, -100, 0, 0.01f},
    };
    for (const auto& c : cases) {
        HoElement* e = element("door");
        e->timeline = 77;
        animateElement(e, c.from, c.to, c.speed, false, nullptr);
        EXPECT_EQ(e->animating, c.animating) << c.from << " " << c.to;
        EXPECT_EQ(e->animateFrom, c.storedFrom);
        EXPECT_EQ(e->animateTo, c.storedTo);
        EXPECT_FLOAT_EQ(e->speed, c.storedSpeed);
        EXPECT_FLOAT_EQ(e->timeline, float(c.storedFrom));
        EXPECT_FLOAT_EQ(e->time.number, float(c.storedFrom) / 100);
    }
}

TEST_F(SceneUpdateTimeline, RestartingIdleLoopsResetsPositiveTimesAndHover) {
    // Only positive timelines restart: the loop at 50 returns to 0 with its time and hover factor,
    // while −30 keeps its place.
    HoElement* looping = element("looping");
    HoElement* held = element("held");
    looping->timeline = 50;
    looping->hoverFactor = 0.5f;
    held->timeline = -30;
    restartIdleLoops(room);
    EXPECT_FLOAT_EQ(looping->timeline, 0);
    EXPECT_FLOAT_EQ(looping->time.number, 0);
    EXPECT_FLOAT_EQ(looping->hoverFactor, 0);
    EXPECT_FLOAT_EQ(held->timeline, -30);
}

// ---- Tracks ----

TEST_F(SceneUpdateTracks, InterpolateClampAndRepeat) {
    // The last key's time is the idle loop's length, so 450 wraps to 50, halfway from 0 to 200.
    // Between keys the value is linear: 20 lies halfway from (10, 10) to (30, 50), giving 30, and
    // −75 halfway from (−100, 0) to (−50, 10), giving 5. No keys give 0, and one key holds.
    const struct {
        std::vector<Key> keys;
        float time;
        float value;
    } cases[] = {
        {{}, 5, 0},
        {{{0, 7}}, 99, 7},
        {{{10, 1}, {20, 3}}, 5, 1},                  // before the first key
        {{{0, 0}, {200, 100}}, 450, 25},             // the idle loop repeats: 450 is 50
        {{{0, 0}, {200, 100}}, 200, 100},            // the last key itself
        {{{-200, 4}, {0, 8}}, 30, 8},                // segment keys only: the last one holds
        {{{0, 0}, {10, 10}, {30, 50}}, 20, 30},
        {{{0, 0}, {10, 10}, {30, 50}}, 10, 10},
        {{{-100, 0}, {-50, 10}, {0, 20}}, -75, 5},   // the animation segment
        {{{0, 350}, {20, 10}}, 10, 180},             // not an angle: no shorter way
    };
    for (const auto& c : cases) {
        HoElement* e = element("thing");
        track(e, &e->baseX, c.keys);
        e->timeline = c.time;
        settle();
        EXPECT_FLOAT_EQ(e->baseX, c.value) << c.time;
        EXPECT_FLOAT_EQ(e->absX.number, c.value) << c.time;
    }
}

TEST_F(SceneUpdateTracks, AnglesTurnTheShorterWay) {
    const struct {
        // Angles are not folded back into 0..360. Halfway from 350 to 10 is 360, and so is halfway
        // from 10 to 350. A quarter of the way from 350 to 10 is 355, and 0 to 720 gives 720 at
        // halfway.
        float from, to, time, angle;
    } cases[] = {{350, 10, 10, 360}, {350, 10, 5, 355}, {10, 350, 10, 360},
                 {10, 350, 15, 355}, {0, 720, 10, 720}, {0, 90, 10, 45}};
    for (const auto& c : cases) {
        HoElement* e = element("hand");
        track(e, &e->baseAngle, {{0, c.from}, {20, c.to}});
        e->timeline = c.time;
        settle();
        EXPECT_FLOAT_EQ(e->baseAngle, c.angle) << c.from << " to " << c.to << " at " << c.time;
    }
}

// ---- Fades and blends ----

TEST_F(SceneUpdateEffects, FadeOutTakesItsStepsAndHidesAtTheLast) {
    HoElement* e = element("door");
    // Each of the 20 steps lowers opacity by 1/20. The element stays visible through step 19; the
    // 20th hides and deactivates it, ends the fade and leaves opacity at 0.
    fadeElement(e, false, 20, false, nullptr);
    for (int k = 1; k < 20; ++k) {
        step();
        EXPECT_NEAR(e->opacity, 1 - k / 20.0f, 1e-5) << k;
    }
    EXPECT_TRUE(e->visible);
    step();
    EXPECT_FALSE(e->visible);
    EXPECT_FALSE(e->active);
    EXPECT_FALSE(e->effects.fading);
    EXPECT_EQ(e->opacity, 0);
}

TEST_F(SceneUpdateEffects, FadeInShowsAtOnceAndCompletesAtOnceWhenVisible) {
    HoElement* hidden = element("hidden");
    hidden->visible = hidden->active = false;
    // The hidden element fades in quietly, so only the loud fade on the visible element leaves a
    // reason, though that fade ends at once. The quiet 10-step fade reaches 0.5 after 5.
    fadeElement(hidden, true, 10, true, nullptr);
    EXPECT_TRUE(hidden->visible && hidden->active && hidden->effects.fading);
    HoElement* shown = element("shown");
    fadeElement(shown, true, 10, false, nullptr);
    EXPECT_FALSE(shown->effects.fading);
    EXPECT_EQ(busy(), Reasons{"FADE"});
    step(5);
    EXPECT_FLOAT_EQ(hidden->opacity, 0.5f);
    EXPECT_FLOAT_EQ(shown->opacity, 1);
}

// A fade in turned into a fade out goes on from the opacity reached, at the
// pace of the new fade.
TEST_F(SceneUpdateEffects, InterruptedFadeContinuesFromTheSameOpacity) {
    const struct {
        int32_t inSteps, done, outSteps;
        float nextOpacity;
        int stepsToHide;
    } cases[] = {{20, 10, 20, 0.45f, 10}, {20, 5, 20, 0.2f, 5}, {20, 5, 40, 0.225f, 10}};
    // In the first row, 10 of 20 steps reach 0.5, one step of the 20-step fade out gives 0.45, and
    // 10 in all hide it. At 5 of 20 the opacity is 0.25, hidden in 5 steps at 1/20 or in 10 at
    // 1/40, whose first step gives 0.225.
    for (const auto& c : cases) {
        HoElement* e = element("door");
        e->visible = false;
        fadeElement(e, true, c.inSteps, false, nullptr);
        // Fades advance on settles too; no stepping is needed.
        for (int i = 0; i < c.done; ++i) settle();
        fadeElement(e, false, c.outSteps, false, nullptr);
        settle();
        EXPECT_FLOAT_EQ(e->opacity, c.nextOpacity) << c.done << " of " << c.inSteps;
        // The first settle after the turn already counts, so this loop stops one update short and
        // the next settle hides it.
        for (int i = 2; i < c.stepsToHide; ++i) settle();
        EXPECT_TRUE(e->visible) << c.done << " of " << c.inSteps;
        settle();
        EXPECT_FALSE(e->visible) << c.done << " of " << c.inSteps;
    }
}

TEST_F(SceneUpdateEffects, BlendTurnedHalfwayReturnsInTheStepsSpent) {
    HoElement* e = element("glow");
    // Blending out over 20 steps brings alpha and opacity to 0.5 in 10. Blending back in at 1/20
    // per step gives 0.95 after 9 and 1 at the 10th, where the blend ends.
    blendElement(e, false, 20, false, nullptr);
    step(10);
    EXPECT_FLOAT_EQ(e->alpha.number, 0.5f);
    EXPECT_FLOAT_EQ(e->opacity, 0.5f);
    blendElement(e, true, 20, false, nullptr);
    step(9);
    EXPECT_FLOAT_EQ(e->alpha.number, 0.95f);
    step();
    EXPECT_FLOAT_EQ(e->alpha.number, 1);
    EXPECT_FALSE(e->effects.blending);
}

TEST_F(SceneUpdateEffects, BlendToTheCurrentStateEndsAtOnce) {
    const struct {
        float alpha;
        bool in;
        float endAlpha;
    } cases[] = {{1, true, 1}, {0.5f, false, 0}, {0.9995f, true, 1}};
    for (const auto& c : cases) {
        HoElement* e = element("glow");
        e->alpha = num(c.alpha);
        blendElement(e, c.in, 10, false, nullptr);
        EXPECT_FALSE(e->effects.blending) << c.alpha;
        EXPECT_EQ(e->alpha.number, c.endAlpha) << c.alpha;
    }
}

// Each effect reports its start once, then that it is running while the scene
// steps; quiet effects report nothing.
TEST_F(SceneUpdateEffects, ReportBusyReasonsUnlessQuiet) {
    using Start = void (*)(HoElement* e, bool quiet, const void* key);
    const struct {
        Start start;
        const char* started;
        const char* running;
    } cases[] = {
        {[](HoElement* e, bool q, const void* k) { animateElement(e, -10, -50, 1, q, k); },
         "ANIMATE", "ANIMATING"},
        {[](HoElement* e, bool q, const void* k) { fadeElement(e, false, 10, q, k); }, "FADE",
         "FADING"},
        {[](HoElement* e, bool q, const void* k) { blendElement(e, false, 10, q, k); }, "BLEND",
         "BLENDING"},
    };
    // Only the address matters: it is the key the loud start passes and the running entry must
    // carry back.
    static const int kStatement = 0;
    for (const auto& c : cases) {
        HoElement* loud = element("loud");
        HoElement* quiet = element("quiet");
        // The quiet start comes first, with no key, so the single started reason must be the loud
        // one's.
        c.start(quiet, true, nullptr);
        c.start(loud, false, &kStatement);
        EXPECT_EQ(busy(), Reasons{c.started});
        w.world.flow().clearBusy();
        step();
        EXPECT_EQ(busy(), Reasons{c.running});
        const HoBusyEntry& entry = w.world.flow().busy()[0];
        EXPECT_EQ(entry.key, &kStatement);
        EXPECT_EQ(entry.elementName, loud->name);
        EXPECT_EQ(entry.sceneName, room->name);
        EXPECT_EQ(entry.scene, room);
        w.world.flow().clearBusy();
        settle();  // effects progress, but only a stepping scene keeps the player waiting
        EXPECT_EQ(busy(), Reasons{});
        // Elements from earlier rows stay in the update order, so the loud element's fade,
        // animation and blend are reset quietly before the next row.
        finishFade(loud);
        animateElement(loud, 0, 0, 1, true, nullptr);
        blendElement(loud, true, 0, true, nullptr);
    }
}

// ---- Transforms ----

TEST_F(SceneUpdateTransform, OwnTransformCombinesChannelsOffsetsAndFactors) {
    // absX = 100 + 5 + 0.5 = 105.5, absY = 50 + 6 + 0.25 = 56.25 and absZ = 3 + 7 = 10. Each scale
    // is scale·axis scale·base scale: 2·3·0.5 = 3 and 2·4·1.5 = 12. The size is scaled too: 10·3 =
    // 30 and 20·12 = 240.
    HoElement* e = element("box", 100, 50);
    e->baseZ = 3;
    e->offsetX = num(5);
    e->offsetY = num(6);
    e->offsetZ = num(7);
    e->pixelSnapX = 0.5f;
    e->pixelSnapY = 0.25f;
    e->scale = num(2);
    e->scaleX = num(3);
    e->scaleY = num(4);
    e->baseScaleX = 0.5f;
    e->baseScaleY = 1.5f;
    e->width = 10;
    e->height = 20;
    settle();
    EXPECT_FLOAT_EQ(e->absX.number, 105.5f);
    EXPECT_FLOAT_EQ(e->absY.number, 56.25f);
    EXPECT_FLOAT_EQ(e->absZ.number, 10);
    EXPECT_FLOAT_EQ(e->absSx.number, 3);
    EXPECT_FLOAT_EQ(e->absSy.number, 12);
    EXPECT_FLOAT_EQ(e->absW.number, 30);
    EXPECT_FLOAT_EQ(e->absH.number, 240);
    EXPECT_FLOAT_EQ(e->x.number, 100);

    // Overrides replace the channels, and the pixel snap no longer applies.
    e->overridesPosition = e->overridesZ = e->overridesAngle = true;
    // With overrides the position is 200 + 5 and 300 + 6 and depth is 1 + 7; size comes from
    // sizeElement, 1·3 = 3 and 2·12 = 24.
    e->overrideX = 200;
    e->overrideY = 300;
    e->overrideZ = 1;
    e->overrideAngle = 45;
    HoElement* size = element("size");
    size->width = 1;
    size->height = 2;
    e->sizeElement = size;
    settle();
    EXPECT_FLOAT_EQ(e->absX.number, 205);
    EXPECT_FLOAT_EQ(e->absY.number, 306);
    EXPECT_FLOAT_EQ(e->absZ.number, 8);
    EXPECT_FLOAT_EQ(e->angle.number, 45);
    EXPECT_FLOAT_EQ(e->absW.number, 3);
    EXPECT_FLOAT_EQ(e->absH.number, 24);
}

TEST_F(SceneUpdateTransform, ChildTurnsWithItsParent) {
    // The parent's 90-degree turn carries the offset (10, 0) to (0, −10), placing the child at
    // (100, 90), and the angles add to 100. With follow[4] cleared, the upright child keeps its
    // own angle of 0.
    HoElement* parent = element("parent", 100, 100);
    parent->baseAngle = 90;
    HoElement* child = element("child", 10, 0);
    child->baseAngle = 10;
    child->parentValue = parent->self;
    HoElement* upright = element("upright", 10, 0);
    upright->parentValue = parent->self;
    upright->follow[4] = false;
    settle();
    EXPECT_NEAR(child->absX.number, 100, 1e-3);
    EXPECT_NEAR(child->absY.number, 90, 1e-3);
    EXPECT_FLOAT_EQ(child->absAngle.number, 100);
    EXPECT_FLOAT_EQ(upright->absAngle.number, 0);
}

TEST_F(SceneUpdateTransform, FollowFlagsChooseWhatTheChildTakes) {
    // After the first step the parent moves from (100, 200) to (300, 400). The offset (10, 5),
    // scaled by (2, 3), gives (320, 415) when the child follows fully. Clearing flag 0 or 2 holds
    // that axis at the parent's first position: 100 + 20 = 120 or 200 + 15 = 215. Clearing 6 or 7
    // drops that parent scale from the child's scale but not from its offset.
    const struct {
        int flag;  // cleared follow flag, or -1
        float x, y, sx, sy;
    } cases[] = {
        {-1, 320, 415, 2, 3}, {0, 120, 415, 2, 3}, {2, 320, 215, 2, 3},
        {6, 320, 415, 1, 3},  {7, 320, 415, 2, 1},
    };
    for (const auto& c : cases) {
        SceneWorld fresh;
        HoScene* scene = fresh.topScene("room");
        HoElement* parent = fresh.world.createElement(scene, nullptr, intern("parent"));
        HoElement* child = fresh.world.createElement(scene, nullptr, intern("child"));
        scene->updateOrder = {parent, child};
        parent->baseX = 100;
        parent->baseY = 200;
        parent->baseZ = 5;
        parent->baseScaleX = 2;
        parent->baseScaleY = 3;
        child->baseX = 10;
        child->baseY = 5;
        child->baseZ = 1;
        child->parentValue = parent->self;
        if (c.flag >= 0) child->follow[size_t(c.flag)] = false;
        scene->stepping = true;
        stepScene(scene, true);  // step 1 records the initial position
        parent->baseX = 300;
        parent->baseY = 400;
        scene->stepping = true;
        stepScene(scene, true);
        EXPECT_FLOAT_EQ(child->absX.number, c.x) << c.flag;
        EXPECT_FLOAT_EQ(child->absY.number, c.y) << c.flag;
        EXPECT_FLOAT_EQ(child->absSx.number, c.sx) << c.flag;
        EXPECT_FLOAT_EQ(child->absSy.number, c.sy) << c.flag;
        EXPECT_FLOAT_EQ(child->absZ.number, 6) << c.flag;
        EXPECT_FLOAT_EQ(parent->initialAbsX, 100) << c.flag;
    }
}

TEST_F(SceneUpdateTransform, CornersTurnAboutThePivot) {
    // Corners go (min x, min y), (max x, min y), (max x, max y), (min x, max y). A 10 by 20 box at
    // (100, 100) spans x 95..105 with pivot 0.5 and 100..110 with 0. At 90 degrees, (95, 90) turns
    // to (90, 105).
    const struct {
        float angle, pivotX;
        HoPoint corners[4];
    } cases[] = {
        {0, 0.5f, {{95, 90}, {105, 90}, {105, 110}, {95, 110}}},
        {0, 0, {{100, 90}, {110, 90}, {110, 110}, {100, 110}}},
        {90, 0.5f, {{90, 105}, {90, 95}, {110, 95}, {110, 105}}},
    };
    for (const auto& c : cases) {
        HoElement* e = element("box", 100, 100);
        e->width = 10;
        e->height = 20;
        e->baseAngle = c.angle;
        e->pivotX = c.pivotX;
        settle();
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(e->corners[i].x, c.corners[i].x, 1e-3) << c.angle << " corner " << i;
            EXPECT_NEAR(e->corners[i].y, c.corners[i].y, 1e-3) << c.angle << " corner " << i;
        }
    }
}

TEST_F(SceneUpdateTransform, TakenObjectHangsAtThePointerInsideItsMoveArea) {
    HoElement* area = element("area", 100, 100);
    area->width = 50.6f;
    area->height = 40.6f;
    HoElement* key = element("key", 10, 10);
    key->width = 4;
    key->height = 4;
    HoPointerState& pointer = w.world.pointer().state();
    // The key follows the pointer (110, 105) plus the grab offset, giving (115, 100).
    pointer.takenElement = key;
    pointer.grabOffsetX = 5;
    pointer.grabOffsetY = -5;
    pointer.takenOffsetX = 7;
    pointer.takenScale = 2;
    *key->properties.findProperty(intern("Taken_offset_x"), true) = num(3);
    room->variables[HO_SV_POINTER_X] = num(110);
    room->variables[HO_SV_POINTER_Y] = num(105);
    settle();
    EXPECT_FLOAT_EQ(key->absX.number, 115);
    EXPECT_FLOAT_EQ(key->absY.number, 100);
    EXPECT_FLOAT_EQ(key->absZ.number, -10000);
    EXPECT_FLOAT_EQ(key->corners[0].x, 115 + 10 - 4);  // shifted by 7 + 3, drawn at twice the size
    EXPECT_FLOAT_EQ(key->corners[0].y, 100 - 4);

    // The area spans 74.7..125.3 by 79.7..120.3; its bounds are cut to whole pixels.
    *key->properties.findProperty(intern("move_area"), true) = area->self;
    // With the pointer far outside the area, the key is held at the truncated bounds.
    room->variables[HO_SV_POINTER_X] = num(300);
    room->variables[HO_SV_POINTER_Y] = num(0);
    settle();
    EXPECT_FLOAT_EQ(key->absX.number, 125);
    EXPECT_FLOAT_EQ(key->absY.number, 79);
}

TEST_F(SceneUpdateTransform, TypingAddsItsSpeedWhileThereAreCharacters) {
    // Two settles at 0.5 give 1 + 2·0.5 = 2; the element with no characters stays at 0.
    HoElement* typing = element("typing");
    typing->charsCount = num(1);
    typing->charsSpeed = num(0.5f);
    HoElement* still = element("still");
    still->charsSpeed = num(0.5f);
    settle();
    settle();
    EXPECT_FLOAT_EQ(typing->charsCount.number, 2);
    EXPECT_FLOAT_EQ(still->charsCount.number, 0);
}

// ---- Hover ----

TEST_F(SceneUpdateHover, HighlightFollowsTheHoverOfItsElement) {
    // The door's hover value points to its highlight, so hovering the door raises the highlight's
    // factor by 0.1 per update, shown as its opacity. Unhovered, it falls by 0.1; hidden, it drops
    // to 0 at once.
    HoElement* door = element("door");
    HoElement* highlight = element("door_h");
    door->hoverValue = highlight->self;
    w.world.pointer().state().hoveredElement = door;
    settle();
    settle();
    settle();
    EXPECT_EQ(highlight->hoveredBy, door);
    EXPECT_FLOAT_EQ(highlight->hoverFactor, 0.3f);
    EXPECT_FLOAT_EQ(highlight->opacity, 0.3f);
    EXPECT_FLOAT_EQ(door->hoverFactor, 0);  // no hover_scale of its own
    w.world.pointer().state().hoveredElement = nullptr;
    settle();
    EXPECT_FLOAT_EQ(highlight->hoverFactor, 0.2f);
    highlight->visible = false;
    settle();
    EXPECT_FLOAT_EQ(highlight->hoverFactor, 0);
}

TEST_F(SceneUpdateHover, HoverScaleGrowsTheHoveredElement) {
    // The factor rises 0.1 per update, so five give 1 + 0.5·0.5 = 1.25; by fifteen it is capped at
    // 1, giving the full 1.5.
    HoElement* lamp = element("lamp");
    *lamp->properties.findProperty(intern("hover_scale"), true) = num(1.5f);
    w.world.pointer().state().hoveredElement = lamp;
    for (int i = 0; i < 5; ++i) settle();
    EXPECT_FLOAT_EQ(lamp->absSx.number, 1.25f);
    for (int i = 0; i < 10; ++i) settle();
    EXPECT_FLOAT_EQ(lamp->hoverFactor, 1);
    EXPECT_FLOAT_EQ(lamp->absSy.number, 1.5f);
    EXPECT_FLOAT_EQ(lamp->opacity, 1);  // no highlight: the factor does not fade it
}

// ---- Update order ----

TEST_F(SceneUpdateOrder, ParentIsUpdatedBeforeItsChild) {
    // The child is listed first, yet one settle puts the parent first and places the child against
    // the parent's new position: 100 + 10 = 110.
    HoElement* child = element("child", 10, 0);
    HoElement* parent = element("parent", 100, 100);
    child->parentValue = parent->self;
    settle();
    EXPECT_FLOAT_EQ(child->absX.number, 110);
    EXPECT_EQ(room->updateOrder, (std::vector<HoElement*>{parent, child}));
}

// Listed leaf first, a long chain still ends up root first after one update,
// with each element placed against its parent's new transform.
TEST_F(SceneUpdateOrder, LongChainListedBackwardsIsUpdatedRootFirst) {
    // Each link lies 1 to the right of its parent, so the last of 3000 ends at x 3000.
    constexpr int kLength = 3000;
    std::vector<HoElement*> chain(kLength);
    for (int i = kLength - 1; i >= 0; --i) chain[size_t(i)] = element(("link_" + std::to_string(i)).c_str(), 1, 0);
    for (int i = 1; i < kLength; ++i) chain[size_t(i)]->parentValue = chain[size_t(i) - 1]->self;
    settle();
    EXPECT_EQ(room->updateOrder, chain);
    EXPECT_FLOAT_EQ(chain.back()->absX.number, kLength);
}

TEST_F(SceneUpdateOrder, CyclesAndParentsElsewhereDoNotStopTheUpdate) {
    // a and b follow each other, c follows an element of another scene, and d follows itself; each
    // is still updated, and none leaves the order.
    HoElement* a = element("a", 1, 0);
    HoElement* b = element("b", 2, 0);
    a->parentValue = b->self;
    b->parentValue = a->self;
    HoScene* hall = w.topScene("hall");
    HoElement* outside = w.world.createElement(hall, nullptr, intern("outside"));
    HoElement* c = element("c", 3, 0);
    c->parentValue = outside->self;
    HoElement* d = element("d");
    d->parentValue = d->self;  // following itself means following nothing
    step(3);
    for (HoElement* e : {a, b, c, d}) EXPECT_TRUE(e->updatedThisStep) << e->name->name;
    EXPECT_EQ(room->updateOrder.size(), 4u);
    EXPECT_FLOAT_EQ(d->absX.number, 640);
}

TEST_F(SceneUpdateOrder, DepthSortIsStableAndMovesElementsPastGaps) {
    // The list starts a, b, c, an empty slot, d. The depth sort keeps equal depths in listed
    // order, b before d and a before c, and moves d past the empty slot, which ends up last.
    HoElement* a = element("a");
    HoElement* b = element("b");
    HoElement* c = element("c");
    room->elements.push_back(nullptr);
    HoElement* d = element("d");
    a->baseZ = 2;
    b->baseZ = 1;
    c->baseZ = 2;
    d->baseZ = 1;
    settle();
    EXPECT_EQ(room->elements, (std::vector<HoElement*>{b, d, a, c, nullptr}));
    b->baseZ = 3;
    stepScene(room, false);  // as in the preparation pass: no sorting
    EXPECT_EQ(room->elements, (std::vector<HoElement*>{b, d, a, c, nullptr}));
}

TEST_F(SceneUpdateOrder, StepEndsByResettingTheRenderFields) {
    // A step restores full alpha, no blackness and −1 for the first drawn element, and clears
    // stepping.
    HoElement* e = element("e", 7, 0);
    room->renderAlpha = 0.5f;
    room->renderBlackness = 0.5f;
    room->firstDrawnElement = 3;
    step();
    EXPECT_EQ(room->renderAlpha, 1);
    EXPECT_EQ(room->renderBlackness, 0);
    EXPECT_EQ(room->firstDrawnElement, -1);
    EXPECT_FALSE(room->stepping);
    EXPECT_EQ(room->stepCount, 1);
    EXPECT_FLOAT_EQ(e->initialAbsX, 7);
    e->baseX = 9;
    step();
    EXPECT_FLOAT_EQ(e->initialAbsX, 7);  // taken at the first step only
}

// ---- Time triggers ----

TEST_F(SceneUpdateTriggers, FireWhenTheRoundedTimeMatchesWithinTheLoop) {
    // The clock advances 0.01 per step and loops every 0.1. Step 5 reaches 0.05 and step 15
    // reaches 0.15, which is 0.05 within the loop, so only those two print.
    HoElement* clock = element("clock");
    clock->loopTime = num(0.1f);
    w.run(room, "when $clock 0.05 {\n print tick\n}\n");
    std::vector<int> fired;
    for (int i = 1; i <= 16; ++i) {
        w.lines.clear();
        step();
        if (!w.lines.empty()) fired.push_back(i);
    }
    EXPECT_EQ(fired, (std::vector<int>{5, 15}));
}

TEST_F(SceneUpdateTriggers, FireInEveryStepWhileTheTimeHoldsStill) {
    // An animation from −30 to −30 has nothing to play and holds the time at −0.3, so each of the
    // three steps matches.
    HoElement* statue = element("statue");
    w.run(room, "when $statue -0.3 {\n print tick\n}\n");
    animateElement(statue, -30, -30, 1, true, nullptr);
    w.lines.clear();
    step(3);
    EXPECT_EQ(w.lines.size(), 3u);
}

// ---- View ----

TEST_F(SceneUpdateView, ComesFromCameraCameraVariablesAndZoom) {
    // The offsets are the negated camera variables, and the scale is 2·1.5 = 3. The zoom offsets,
    // 60 and 16, match the zoom centre's distance from (640, 384). The point maps as 640 + (640 −
    // 640 − 10)·3 + 60 = 670 and 384 + (384 − 384 − 20)·3 + 16 = 340, and screenToScene takes it
    // back.
    room->variables[HO_SV_CAMERA_X] = num(10);
    room->variables[HO_SV_CAMERA_Y] = num(20);
    room->variables[HO_SV_CAMERA_SCALE] = num(2);
    room->zoomScale = 1.5f;
    room->zoomCentreX = 700;
    room->zoomCentreY = 400;
    settle();
    const HoSceneView& v = room->view;
    EXPECT_FLOAT_EQ(v.offsetX, -10);
    EXPECT_FLOAT_EQ(v.offsetY, -20);
    EXPECT_FLOAT_EQ(v.scaleX, 3);
    EXPECT_FLOAT_EQ(v.zoomOffsetX, 60);
    EXPECT_FLOAT_EQ(v.zoomOffsetY, 16);

    const HoPoint screen = sceneToScreen(room, {640, 384});
    EXPECT_FLOAT_EQ(screen.x, 670);
    EXPECT_FLOAT_EQ(screen.y, 340);
    const HoPoint back = screenToScene(room, screen);
    EXPECT_FLOAT_EQ(back.x, 640);
    EXPECT_FLOAT_EQ(back.y, 384);
}

TEST_F(SceneUpdateView, CameraFramesItsPartOfTheRoot) {
    // The camera centre (740, 434) lies 100 and 50 past (640, 384), giving offsets −100 and −50,
    // and its angle passes into the view.
    HoElement* camera = element("camera", 740, 434);
    camera->width = 640;
    camera->height = 384;
    camera->baseAngle = 15;
    room->cameraElement = camera;
    settle();
    EXPECT_FLOAT_EQ(room->view.offsetX, -100);
    EXPECT_FLOAT_EQ(room->view.offsetY, -50);
    EXPECT_FLOAT_EQ(room->view.scaleX, 2);  // against the screen without a root
    EXPECT_FLOAT_EQ(room->view.angle, 15);
    // With a root, each axis scales by root size over camera size times the camera scale:
    // 2560/640·0.001 = 0.004 and 768/384·0.001 = 0.002.
    HoElement* root = element("root");
    root->width = 2560;
    root->height = 768;
    room->rootElement = root;
    room->variables[HO_SV_CAMERA_SCALE] = num(0);
    settle();
    EXPECT_FLOAT_EQ(room->view.scaleX, 0.004f);  // the camera scale is at least 0.001
    EXPECT_FLOAT_EQ(room->view.scaleY, 0.002f);
}

// ---- Sprite-sheet frames ----

TEST(SceneUpdateFrames, FollowTheCycleOfFramesAndPause) {
    // At 8 frames per second the eight frames span 100 time units. With a pause of 100, frame 0
    // shows up to 100, 125 is two frames on and 200 starts over; 124.5 still gives 2, and −1 gives
    // 7. A negative pause comes after the frames, so 150 holds frame 7. Starting at frame 3, time
    // 75 is six frames on and wraps to 1. At 0 frames per second the first frame stays.
    const struct {
        int8_t columns, rows, first;
        float fps;
        int32_t pause;
        float time;
        int frame;  // -1: the whole texture
    } cases[] = {
        {1, 1, 0, 8, 0, 50, -1},
        {4, 2, 0, 8, 100, 0, 0},  {4, 2, 0, 8, 100, 99, 0},  {4, 2, 0, 8, 100, 100, 0},
        {4, 2, 0, 8, 100, 125, 2}, {4, 2, 0, 8, 100, 199, 7}, {4, 2, 0, 8, 100, 200, 0},
        {4, 2, 0, 8, 100, 124.5f, 2}, {4, 2, 0, 8, 100, -1, 7},
        {4, 2, 0, 8, -100, 50, 4}, {4, 2, 0, 8, -100, 150, 7},
        {4, 2, 3, 8, 0, 0, 3},    {4, 2, 3, 8, 0, 75, 1},
        {4, 2, 2, 0, 0, 75, 2},   {4, 2, 0, 0, -50, 20, 0},
    };
    for (const auto& c : cases) {
        HoImageRef image;
        image.columns = c.columns;
        image.rows = c.rows;
        image.firstFrame = c.first;
        image.framesPerSecond = c.fps;
        image.pause = c.pause;
        const HoFrameRect r = selectFrame(image, 400, 200, c.time);
        // Frame n of the 4 by 2 grid on a 400 by 200 texture is the 100-pixel square at column n %
        // 4, row n / 4; −1 means the whole texture.
        const float w = c.frame < 0 ? 400 : 100, h = c.frame < 0 ? 200 : 100;
        const float x = c.frame < 0 ? 0 : float(c.frame % 4) * 100;
        const float y = c.frame < 0 ? 0 : float(c.frame / 4) * 100;
        EXPECT_EQ(r.x, x) << c.pause << " at " << c.time;
        EXPECT_EQ(r.y, y) << c.pause << " at " << c.time;
        EXPECT_EQ(r.width, w);
        EXPECT_EQ(r.height, h);
    }
}

}  // namespace
