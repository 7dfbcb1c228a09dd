// The render pass without a renderer: which scenes a frame queues, with which
// alpha and blackness, where occlusion lets drawing start, the Renderer
// functions it calls, the wave strips of a picture, the world's particle bursts
// and the resources of scenes opened in zoom-zone slots. Pixels are checked in
// tests/render.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/resource_cache.h"
#include "scene/scene_update.h"
#include "scene/world_render.h"
#include "scene_world.h"

namespace {

using Lines = std::vector<std::string>;

// A number value with no object attached.
HoValue number(float value) { return HoValue{HoValueType::number, value, nullptr}; }

// An element as large as the screen, at its centre.
HoElement* fullScreenElement(SceneWorld& w, HoScene* scene, const char* name) {
    // 1280 by 768 is the screen size, the same one coverScreen spans. The element is listed in the
    // scene's update order as well.
    HoElement* element = w.world.createElement(scene, nullptr, intern(name));
    element->width = 1280;
    element->height = 768;
    scene->updateOrder.push_back(element);
    return element;
}

// Lays the element's corners over the whole screen, as an update step would.
void coverScreen(HoElement* element) {
    // Corners run clockwise from the top-left at (0, 0) to (1280, 768); occlusion needs an exact
    // cover of the whole screen.
    element->corners[0] = {0, 0};
    element->corners[1] = {1280, 0};
    element->corners[2] = {1280, 768};
    element->corners[3] = {0, 768};
}

// The scene's script function `name` as the element's Renderer.
void setRenderer(HoScene* scene, HoElement* element, const char* name) {
    // The function must already be compiled in the scene's script. findProperty with true creates
    // the Renderer property if it is missing, and the function's value is stored in it.
    HoFunction* function = definedFunction(scene->script, intern(name));
    ASSERT_NE(function, nullptr) << name;
    *element->properties.findProperty(intern("Renderer"), true) = function->asValue;
}

// A play scene "hall" with a background, the HUD, the over-HUD scene and an
// overlay "menu" opened by Layer; every element's Renderer prints its name and
// opacity, so the lines tell what a frame draws.
class RenderListTest : public ::testing::Test {
protected:
    // The special scenes are recorded only after the HUD, over-HUD and menu scenes exist, and the
    // stage is set to playing so that a frame may draw.
    RenderListTest() {
        hall = w.topScene("hall");
        cellar = w.topScene("cellar");
        hud = system("hud");
        overHud = system("over_hud");
        menu = system("menu");
        w.world.recordSpecialScenes();
        w.world.startup().setStage(HoStage::kPlaying);
        hallBack = drawnBy(hall, {"back"})[0];
        hudBar = drawnBy(hud, {"bar"})[0];
        overHudLogo = drawnBy(overHud, {"logo"})[0];
        const std::vector<HoElement*> menuElements = drawnBy(menu, {"shade", "button"});
        menuShade = menuElements[0];
        menuButton = menuElements[1];
        menuButton->baseZ = -1;  // in front of the shade
    }

    // System scenes live under data/_interface, named by their last folder.
    HoScene* system(const char* base) {
        return w.world.createScene(
            HoSceneSetup{std::string("data/_interface/") + base, base});
    }

    // Full-screen elements whose Renderer draw_<name> prints their name and
    // opacity; the scene's script is compiled once, with all of them.
    std::vector<HoElement*> drawnBy(HoScene* scene, std::vector<const char*> names) {
        // For "back" the script is "fun draw_back %o { print back %o }". All functions are
        // compiled in one run, and only then are the Renderers attached, because setRenderer needs
        // the compiled function.
        std::string script;
        std::vector<HoElement*> elements;
        for (const char* name : names) {
            elements.push_back(fullScreenElement(w, scene, name));
            script += std::string("fun draw_") + name + " %o {\n print " + name + " %o\n}\n";
        }
        w.run(scene, script);
        for (size_t i = 0; i < names.size(); ++i) {
            setRenderer(scene, elements[i], (std::string("draw_") + names[i]).c_str());
        }
        return elements;
    }

    // Makes `scene` the play scene, fully faded in.
    void play(HoScene* scene) {
        // Steps at most 60 times, until no transition is running and the scene is the play scene.
        w.world.flow().gotoScene(scene, nullptr, 0);
        for (int i = 0; i < 60 && (w.world.flow().transition() != HoTransition::kIdle ||
                                   w.world.flow().playScene() != scene);
             ++i) {
            w.world.step();
        }
        ASSERT_EQ(w.world.flow().playScene(), scene);
    }

    void stepUntilLevel(const HoSceneSlot& slot, float level) {
        // Steps at most 200 times, until the slot's opening level reaches the target within 1e-4.
        for (int i = 0; i < 200 && slot.level < level - 1e-4f; ++i) w.world.step();
        ASSERT_NEAR(slot.level, level, 1e-4f);
    }

    // Clears the printed lines, renders one frame and returns what the Renderers printed, in
    // drawing order.
    Lines frame() {
        w.lines.clear();
        w.world.render();
        return w.lines;
    }

    HoWorldRender& rendering() { return w.world.rendering(); }
    // openScene puts the menu in zoom slot 0 in these tests.
    const HoSceneSlot& menuSlot() { return w.world.flow().zoomSlots()[0]; }

    SceneWorld w;
    HoScene *hall, *cellar, *hud, *overHud, *menu;
    HoElement *hallBack, *hudBar, *overHudLogo, *menuShade, *menuButton;
};

TEST_F(RenderListTest, QueuesThePlaySceneHudAndOverHudScene) {
    play(hall);
    // Drawing follows the list: the play scene, then the HUD, then the over-HUD scene, all from
    // index 0.
    EXPECT_EQ(frame(), (Lines{"back 1", "bar 1", "logo 1"}));
    EXPECT_EQ(rendering().renderList(), (std::vector<HoScene*>{hall, hud, overHud}));
    EXPECT_EQ(rendering().startIndex(), 0);
}

TEST_F(RenderListTest, NoHudLeavesOutTheHudButNotTheOverHudScene) {
    play(hall);
    // NO_HUD set on the play scene removes only the HUD from the list.
    hall->variable(HO_SV_NO_HUD) = number(1);
    EXPECT_EQ(frame(), (Lines{"back 1", "logo 1"}));
    EXPECT_EQ(rendering().renderList(), (std::vector<HoScene*>{hall, overHud}));
}

TEST_F(RenderListTest, HalfOpenSlotIsDrawnFadedOverBlacknessAndNeverOccludes) {
    play(hall);
    // With an open time of 1 the level climbs to 0.5 gradually; the zoom alpha of 0 leaves the
    // scene's alpha equal to the level.
    menu->variable(HO_SV_OPEN_TIME) = number(1);
    menu->variable(HO_SV_ZOOM_ALPHA) = number(0);
    menu->variable(HO_SV_BACKGROUND_BLACKNESS_ALPHA) = number(0.8f);
    menuShade->occluder = true;
    w.world.flow().openScene(menu);
    stepUntilLevel(menuSlot(), 0.5f);
    const Lines lines = frame();
    EXPECT_FLOAT_EQ(menu->renderAlpha, 0.5f);
    // The blackness scales with the level: 0.8 × 0.5 = 0.4.
    EXPECT_FLOAT_EQ(menu->renderBlackness, 0.4f);
    // A scene drawn at less than full alpha finds no occluder, even though the shade is marked as
    // one.
    EXPECT_EQ(menu->firstDrawnElement, -1);
    EXPECT_EQ(rendering().startIndex(), 0);
    // Element opacity times the scene's render alpha, the nearest drawn last.
    EXPECT_EQ(lines, (Lines{"back 1", "bar 1", "shade 0.50", "button 0.50", "logo 1"}));
}

TEST_F(RenderListTest, FullyOpenZoomZoneWithAnOccluderHidesEverythingBelow) {
    play(hall);
    menuShade->occluder = true;
    w.world.flow().openScene(menu);
    stepUntilLevel(menuSlot(), 1);
    // Drawing starts at the menu's occluder: the hall and the HUD are not drawn;
    // the over-HUD scene lies above zoom-zone slot 0.
    EXPECT_EQ(frame(), (Lines{"shade 1", "button 1", "logo 1"}));
    // The hall and HUD stay in the list; only the start index skips them.
    EXPECT_EQ(rendering().renderList(), (std::vector<HoScene*>{hall, hud, menu, overHud}));
    EXPECT_EQ(rendering().startIndex(), 2);
    EXPECT_EQ(menu->firstDrawnElement, 1);  // sorted behind the button
}

TEST_F(RenderListTest, RendererRunsInASavedContextAndMayFailOrGoElsewhere) {
    HoScene* attic = w.topScene("attic");
    HoElement* wall = fullScreenElement(w, attic, "wall");
    w.run(attic,
          "task wall {\n}\nfun draw_wall %o {\n error broken %o\n goto +cellar\n"
          " call &draw_wall %o\n}\n");
    setRenderer(attic, wall, "draw_wall");
    play(attic);
    HoScriptRuntime* runtime = w.world.runtime();
    HoScript* script = cellar->script;
    // The running context is set to things unrelated to the attic, so that the frame must put back
    // each of them.
    runtime->currentScript = script;
    runtime->sceneValue = cellar->self;
    runtime->elementValue = hudBar->self;
    HoTask* task = findTask(attic->script, intern("wall"));
    ASSERT_NE(task, nullptr);
    runtime->currentTask = task;
    const Lines lines = frame();
    // The function fails, and calls itself until the call depth refuses; the
    // rest of the frame is drawn, and what was running finds its context.
    ASSERT_GE(lines.size(), 3u);
    // The first line is the error, which includes the opacity 1 passed to the function.
    EXPECT_NE(lines.front().find("broken 1"), std::string::npos) << lines.front();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("STACK OVERFLOW") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(lines.back(), "logo 1");
    // The goto in the failed Renderer still queues the cellar as the next play scene.
    EXPECT_EQ(w.world.flow().nextPlayScene(), cellar);
    EXPECT_EQ(runtime->currentScript, script);
    EXPECT_EQ(runtime->sceneValue.object, cellar);
    EXPECT_EQ(runtime->elementValue.object, hudBar);
    EXPECT_EQ(runtime->currentTask, task);
}

TEST_F(RenderListTest, NothingIsDrawnWhileSwitchingOrFadedOut) {
    EXPECT_EQ(frame(), Lines{});  // no play scene yet
    play(hall);
    w.world.flow().gotoScene(cellar, nullptr, 0);
    // Steps at most 10 times, until the switch to the cellar is pending.
    for (int i = 0; i < 10 && !w.world.flow().switchPending(); ++i) w.world.step();
    ASSERT_TRUE(w.world.flow().switchPending());
    EXPECT_EQ(frame(), Lines{});
}

// ---- Occluders ----

struct OccluderCase {
    // By default the candidate is fully opaque, uses blend mode 0, has no angle, shows the black
    // .dds image, has no occluder flag and is expected to occlude.
    const char* what;
    float opacity = 1;
    int blendMode = 0;
    float angle = 0;
    const char* image = "data/_interface/images/black.dds";
    bool flag = false;
    bool occludes = true;
};

// Either of the two .dds images occludes without the flag; any other image occludes only with the
// flag set, even a black .png. Opacity below 1, blend mode 1 and an angle of 0.5 each stop
// occlusion, while an angle of 0.4 still occludes.
const OccluderCase kOccluderCases[] = {
    {"black image"},
    {"white image", 1, 0, 0, "data/_interface/images/white.dds"},
    {"clipping group", 1, 0, 0, "data/hall/back.png", true},
    {"plain image", 1, 0, 0, "data/hall/back.png", false, false},
    {"other black image", 1, 0, 0, "data/_interface/images/black.png", false, false},
    {"opacity 0.99", 0.99f, 0, 0, "data/_interface/images/black.dds", false, false},
    {"additive", 1, 1, 0, "data/_interface/images/black.dds", false, false},
    {"angle 0.4", 1, 0, 0.4f},
    {"angle 0.5", 1, 0, 0.5f, "data/_interface/images/black.dds", false, false},
};

TEST(SceneOcclusion, FirstDrawnElementIsTheNearestFullScreenOccluder) {
    for (const OccluderCase& c : kOccluderCases) {
        SceneWorld w;
        HoScene* hall = w.topScene("hall");
        HoElement* candidate = w.world.createElement(hall, nullptr, intern("candidate"));
        HoElement* behind = w.world.createElement(hall, nullptr, intern("behind"));
        // Both elements cover the screen and the one behind is always an occluder, so the expected
        // index is 0 when the candidate occludes and 1 otherwise.
        for (HoElement* e : {candidate, behind}) coverScreen(e);
        behind->occluder = true;
        candidate->opacity = c.opacity;
        candidate->image.blendMode = uint8_t(c.blendMode);
        candidate->absAngle = number(c.angle);
        candidate->image.texture = w.world.resources().getTexture(c.image, false, false);
        candidate->occluder = c.flag;
        // Queued at full alpha with no blackness, the strength that lets a scene be occluded.
        w.world.rendering().queueScene(hall, 1, 0);
        EXPECT_EQ(hall->firstDrawnElement, c.occludes ? 0 : 1) << c.what;
    }
}

TEST(SceneOcclusion, ElementsThatDoNotCoverTheScreenOrAreHiddenDoNotOcclude) {
    SceneWorld w;
    HoScene* hall = w.topScene("hall");
    HoElement* e = w.world.createElement(hall, nullptr, intern("wall"));
    e->occluder = true;
    coverScreen(e);
    // The right edge ends at 1279, one pixel short of the screen's width.
    e->corners[2].x = e->corners[1].x = 1279;  // one pixel short on the right
    w.world.rendering().queueScene(hall, 1, 0);
    EXPECT_EQ(hall->firstDrawnElement, -1);
    coverScreen(e);
    e->visible = false;
    w.world.rendering().queueScene(hall, 1, 0);
    EXPECT_EQ(hall->firstDrawnElement, -1);
}

TEST(SceneOcclusion, EveryQueueingFindsTheOccluderAfresh) {
    SceneWorld w;
    HoScene* hall = w.topScene("hall");
    HoElement* e = w.world.createElement(hall, nullptr, intern("wall"));
    e->occluder = true;
    coverScreen(e);
    HoWorldRender& rendering = w.world.rendering();
    rendering.queueScene(hall, 1, 0);
    ASSERT_EQ(hall->firstDrawnElement, 0);
    // Queued again without an update in between: faded, and then moved away.
    rendering.queueScene(hall, 0.5f, 0);
    // The occluder is found from the alpha and corners of each queueing, not kept from the one
    // before.
    EXPECT_EQ(hall->firstDrawnElement, -1);
    rendering.queueScene(hall, 1, 0);
    ASSERT_EQ(hall->firstDrawnElement, 0);
    e->corners[0].x = e->corners[3].x = 10;
    rendering.queueScene(hall, 1, 0);
    EXPECT_EQ(hall->firstDrawnElement, -1);
}

// ---- Waves ----

struct WaveCase {
    // The wave columns and rows, the number of strips expected, and whether the strips split the
    // source by columns.
    int columns, rows;
    size_t strips;
    bool byColumns;
};

// 0×0 and 1×1 give one quad. A single column with 5 rows splits by rows (5 strips), so one column
// does not count as a column split. With 4 columns and 5 rows, columns win (4 strips), and 2
// columns with no rows give 2.
const WaveCase kWaveCases[] = {
    {0, 0, 1, false},
    {1, 1, 1, false},
    {1, 5, 5, false},
    {4, 5, 4, true},
    {2, 0, 2, true},
};

TEST(ElementWaves, ColumnsWinOverRowsAndStripsCoverTheWholeSource) {
    const KSourceRect source{10, 20, 110, 70};
    const HoPoint corners[4] = {{100, 100}, {300, 100}, {300, 200}, {100, 200}};
    for (const WaveCase& c : kWaveCases) {
        HoElement element;
        element.name = intern("flag");
        element.waveColumns = c.columns;
        element.waveRows = c.rows;
        std::vector<HoElementQuad> quads;
        // The fourth argument is the step, which the wave phase uses; strips are appended to the
        // output vector.
        elementQuads(element, source, corners, 42, &quads);
        ASSERT_EQ(quads.size(), c.strips) << c.columns << "x" << c.rows;
        if (c.strips == 1) {
            // A single quad keeps the whole source and the element's corners.
            EXPECT_EQ(quads[0].source.x0, source.x0);
            EXPECT_EQ(quads[0].corners[2].x, 300);
            continue;
        }
        for (const HoElementQuad& quad : quads) {
            // The strips run along one axis only.
            EXPECT_EQ(c.byColumns ? quad.source.y0 : quad.source.x0,
                      c.byColumns ? source.y0 : source.x0);
            EXPECT_EQ(c.byColumns ? quad.source.y1 : quad.source.x1,
                      c.byColumns ? source.y1 : source.x1);
        }
        // The first strip starts at the source's near edge and the last ends at its far edge, so
        // together the strips cover the whole source.
        EXPECT_EQ(c.byColumns ? quads.front().source.x0 : quads.front().source.y0,
                  c.byColumns ? source.x0 : source.y0);
        EXPECT_EQ(c.byColumns ? quads.back().source.x1 : quads.back().source.y1,
                  c.byColumns ? source.x1 : source.y1);
    }
}

TEST(ElementWaves, PhaseFollowsTheNameOrItsStretchingOwner) {
    SceneWorld a, b;
    HoScene* roomA = a.topScene("room");
    HoScene* roomB = b.topScene("room");
    HoElement* flagA = a.world.createElement(roomA, nullptr, intern("flag"));
    HoElement* flagB = b.world.createElement(roomB, nullptr, intern("flag"));
    HoElement* pole = a.world.createElement(roomA, nullptr, intern("pole"));
    HoElement* rope = a.world.createElement(roomA, nullptr, intern("rope"));
    // The phase depends on the name alone: the same name gives the same phase in two separate
    // worlds, while another name gives a different one.
    EXPECT_EQ(wavePhase(*flagA), wavePhase(*flagB));
    EXPECT_NE(wavePhase(*flagA), wavePhase(*pole));
    *rope->properties.findProperty(intern("hstretching_owner"), true) = pole->self;
    // An element with an hstretching_owner property takes its owner's phase.
    EXPECT_EQ(wavePhase(*rope), wavePhase(*pole));
    // Same name, same step: the same strips.
    const HoPoint corners[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    std::vector<HoElementQuad> quadsA, quadsB;
    flagA->waveColumns = flagB->waveColumns = 3;
    // The same name, the same columns and the same step 7 must give identical strips.
    elementQuads(*flagA, {0, 0, 64, 32}, corners, 7, &quadsA);
    elementQuads(*flagB, {0, 0, 64, 32}, corners, 7, &quadsB);
    ASSERT_EQ(quadsA.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(quadsA[i].corners[1].x, quadsB[i].corners[1].x);
        EXPECT_EQ(quadsA[i].source.x1, quadsB[i].source.x1);
    }
}

// ---- Bursts ----

TEST(ParticleBursts, ABurstThatNeverEmitsIsDroppedAndItsRecordReused) {
    SceneWorld w;
    HoScene* hall = w.topScene("hall");
    HoElement* sparks = w.world.createElement(hall, nullptr, intern("ps_sparks"));
    HoWorldRender& rendering = w.world.rendering();
    // Starts a burst of the sparks in the hall, with no target, at (10, 20).
    HoParticleBurst* first = rendering.startBurst(sparks, hall, nullptr, 10, 20);
    ASSERT_EQ(rendering.bursts().size(), 1u);
    EXPECT_EQ(first->x, 10);
    w.world.step();  // stepped whatever scene is shown
    // A burst that never started emitting is removed by the step.
    EXPECT_TRUE(rendering.bursts().empty());
    // The next burst reuses the dropped burst's record.
    EXPECT_EQ(rendering.startBurst(sparks, hall, nullptr, 0, 0), first);
    rendering.removeBursts();
    EXPECT_TRUE(rendering.bursts().empty());
}

TEST(ParticleBursts, TakingTheTargetsImageAcquiresItOnce) {
    SceneWorld w;
    HoScene* hall = w.topScene("hall");
    HoResourceCache& cache = w.world.resources();
    HoElement* sparks = w.world.createElement(hall, nullptr, intern("ps_sparks"));
    // The sparks need a particle resource whose image the burst can replace with the coin's
    // texture.
    sparks->particleResource = cache.getParticleSystem("data/hall/ps_sparks.ps");
    HoElement* coin = w.world.createElement(hall, nullptr, intern("coin"));
    coin->image.texture = cache.getTexture("data/hall/coin.png", true, false);
    ASSERT_EQ(coin->image.texture->references, 1);
    HoParticleBurst* burst = w.world.rendering().startBurst(sparks, hall, coin, 0, 0);
    burst->active = burst->emitting = true;  // as a started emitter is
    // Drawn twice, yet the coin's texture gains only one reference (1 → 2), so the image is taken
    // over once, not on every draw.
    w.world.rendering().drawBursts(hall);
    w.world.rendering().drawBursts(hall);
    EXPECT_EQ(sparks->particleResource->image, coin->image.texture);
    EXPECT_EQ(coin->image.texture->references, 2);
}

TEST_F(RenderListTest, ReplacingThePlaySceneDropsEveryBurst) {
    play(hall);
    HoParticleBurst* burst = rendering().startBurst(hallBack, hall, nullptr, 0, 0);
    burst->active = burst->emitting = true;  // as a started emitter is
    // An active, emitting burst survives a step; replacing the play scene then removes it.
    w.world.step();
    ASSERT_EQ(rendering().bursts().size(), 1u);
    play(cellar);
    EXPECT_TRUE(rendering().bursts().empty());
}

// ---- Zoom-zone slots ----

TEST_F(RenderListTest, GameplaySceneOpenedByLayerHoldsItsResourcesWhileOpen) {
    HoResourceCache& cache = w.world.resources();
    hallBack->image.texture = cache.getTexture("data/hall/back.png", false, false);
    HoElement* rock = fullScreenElement(w, cellar, "rock");
    rock->image.texture = cache.getTexture("data/cellar/rock.png", false, false);
    menuShade->image.texture = cache.getTexture("data/_interface/menu/shade.png", false, false);
    play(hall);
    // The play scene holds its own texture once.
    ASSERT_EQ(hallBack->image.texture->references, 1);
    w.world.flow().openScene(cellar);
    w.world.step();
    // The cellar opened in a zoom slot holds its resources while it is open.
    EXPECT_EQ(rock->image.texture->references, 1);
    w.world.flow().closeTopScene(0);
    for (int i = 0; i < 5; ++i) w.world.step();
    ASSERT_EQ(menuSlot().scene, nullptr);
    // Once the slot has emptied, the cellar's texture is released (0 references).
    EXPECT_EQ(rock->image.texture->references, 0);
    // A system scene's resources come with the loading; the play scene's with it.
    w.world.flow().openScene(menu);
    w.world.step();
    // Opening the menu system scene does not add a reference to its texture.
    EXPECT_EQ(menuShade->image.texture->references, 0);
    w.world.flow().closeTopScene(0);
    for (int i = 0; i < 5; ++i) w.world.step();
    w.world.flow().openScene(hall);
    w.world.step();
    // Opening the play scene in a slot adds no second reference: the count stays at 1.
    EXPECT_EQ(hallBack->image.texture->references, 1);
}

}  // namespace
