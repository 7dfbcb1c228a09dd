// Hit testing: a point hits an element exactly where the element is drawn, by its
// rectangle or its hit polygons, within its crop element, through the element its
// hotspot names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "scene/hit_test.h"
#include "scene/scene_update.h"
#include "scene_world.h"

namespace {

HoPoint lerp(HoPoint a, HoPoint b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

struct Pose {
    float angle = 0;
    float scaleX = 1, scaleY = 1;
    float pivotX = 0.5f, pivotY = 0.5f;
};

class HitTestTest : public ::testing::Test {
protected:
    HitTestTest() { room = w.topScene("room"); }

    // An element of the given size at (300, 200) whose transform and corners the
    // scene update computes.
    HoElement* placed(const char* name, float width, float height, const Pose& pose) {
        HoElement* e = w.world.createElement(room, nullptr, intern(name));
        e->width = width;
        e->height = height;
        e->baseX = 300;
        e->baseY = 200;
        room->updateOrder.push_back(e);
        turn(e, pose);
        return e;
    }

    void turn(HoElement* e, const Pose& pose) {
        e->baseAngle = pose.angle;
        e->baseScaleX = pose.scaleX;
        e->baseScaleY = pose.scaleY;
        e->pivotX = pose.pivotX;
        e->pivotY = pose.pivotY;
        stepScene(room, false);
    }

    // A square polygon of half side `half` about (cx, cy) in the element's own
    // axes, wound the way the loader leaves hit polygons.
    void addSquare(HoElement* e, float cx, float cy, float half) {
        HoHotspot* polygon = w.world.addHotspot(e, 0, 4);
        const HoPoint points[] = {{cx - half, cy - half}, {cx - half, cy + half},
                                  {cx + half, cy + half}, {cx + half, cy - half}};
        std::copy(std::begin(points), std::end(points), polygon->points);
        w.world.finishHotspots(e);
    }

    // Where the point (x, y) of the element's own unscaled axes (origin at its
    // position) is drawn, read off its corners.
    static HoPoint drawnAt(const HoElement* e, float x, float y) {
        const HoPoint* c = e->corners;
        const HoPoint origin =
            lerp(lerp(c[0], c[1], e->pivotX), lerp(c[3], c[2], e->pivotX), e->pivotY);
        return {origin.x + (c[1].x - c[0].x) * x / e->width + (c[3].x - c[0].x) * y / e->height,
                origin.y + (c[1].y - c[0].y) * x / e->width + (c[3].y - c[0].y) * y / e->height};
    }

    SceneWorld w;
    HoScene* room = nullptr;
};

const Pose kPoses[] = {
    {0, 1, 1, 0.5f, 0.5f},   {30, 1, 1, 0.5f, 0.5f},  {90, 1, 1, 0.5f, 0.5f},
    {135, 2, 0.5f, 0, 0},    {250, 1, 1, 0.2f, 0.9f}, {-40, -1, 1, 0.5f, 0.5f},
    {60, 1, -2, 0.3f, 0.5f},
};

// Each corner pulled slightly towards the middle of the drawn quad hits; pushed
// slightly out it misses, whatever the angle, scale, mirroring and pivot.
TEST_F(HitTestTest, RectangleCoversTheDrawnQuad) {
    HoElement* e = placed("plate", 80, 20, Pose{});
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(pose.angle);
        turn(e, pose);
        const HoPoint* c = e->corners;
        const HoPoint middle = lerp(c[0], c[2], 0.5f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(hitTest(e, lerp(middle, c[i], 0.95f))) << "corner " << i;
            EXPECT_FALSE(hitTest(e, lerp(middle, c[i], 1.05f))) << "corner " << i;
        }
        EXPECT_TRUE(hitTest(e, middle));
    }
}

TEST_F(HitTestTest, RectangleIsHalfOpen) {
    const HoElement* e = placed("plate", 80, 20, Pose{});
    EXPECT_TRUE(hitTest(e, {260, 190}));     // top-left edge
    EXPECT_FALSE(hitTest(e, {340, 200}));    // right edge
    EXPECT_FALSE(hitTest(e, {300, 210}));    // bottom edge
    EXPECT_TRUE(hitTest(e, {339.9f, 209.9f}));
}

// The polygon replaces the rectangle: a point of the rectangle off the polygon
// misses, and the polygon turns and scales with the element.
TEST_F(HitTestTest, PolygonsTurnAndScaleWithTheElement) {
    HoElement* e = placed("plate", 80, 20, Pose{});
    addSquare(e, 30, 0, 5);
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(pose.angle);
        turn(e, pose);
        EXPECT_TRUE(hitTest(e, drawnAt(e, 34, 4)));
        EXPECT_TRUE(hitTest(e, drawnAt(e, 26, -4)));
        EXPECT_FALSE(hitTest(e, drawnAt(e, 36, 0)));
        EXPECT_FALSE(hitTest(e, drawnAt(e, 10, 1)));  // in the rectangle, off the polygon
    }
}

TEST_F(HitTestTest, AnyOfSeveralPolygonsHits) {
    HoElement* e = placed("plate", 80, 20, Pose{});
    addSquare(e, -30, 0, 5);
    addSquare(e, 30, 0, 5);
    EXPECT_TRUE(hitTest(e, {270, 200}));
    EXPECT_TRUE(hitTest(e, {330, 200}));
    EXPECT_FALSE(hitTest(e, {300, 200}));
}

TEST_F(HitTestTest, ZeroScaleCollapsesOntoThePosition) {
    HoElement* around = placed("around", 80, 20, Pose{0, 0, 0});
    addSquare(around, 0, 0, 5);
    HoElement* beside = placed("beside", 80, 20, Pose{0, 0, 0});
    addSquare(beside, 30, 0, 5);
    EXPECT_TRUE(hitTest(around, {900, 900}));
    EXPECT_FALSE(hitTest(beside, {300, 200}));
}

TEST_F(HitTestTest, NotANumberNeverHits) {
    HoElement* plain = placed("plain", 80, 20, Pose{});
    HoElement* shaped = placed("shaped", 80, 20, Pose{});
    addSquare(shaped, 0, 0, 5);
    const HoPoint nowhere{std::nanf(""), 200};
    EXPECT_FALSE(hitTest(plain, nowhere));
    EXPECT_FALSE(hitTest(shaped, nowhere));
}

// The crop element must be hit first; the hotspot element's shape replaces the
// element's own.
TEST_F(HitTestTest, CropAndHotspotElementsDecideTheShape) {
    HoElement* e = placed("plate", 80, 20, Pose{});
    HoElement* crop = placed("crop", 40, 40, Pose{0, 1, 1, 0, 0.5f});  // x 300..340
    HoElement* spot = placed("spot", 10, 10, Pose{});
    e->cropElement = crop;
    EXPECT_TRUE(hitTest(e, {320, 200}));
    EXPECT_FALSE(hitTest(e, {280, 200}));
    EXPECT_TRUE(hitShape(e, {280, 200}));  // the shape alone ignores the crop
    e->hotspot = spot->self;
    EXPECT_TRUE(hitTest(e, {303, 200}));
    EXPECT_FALSE(hitTest(e, {320, 200}));  // on the element, off its hotspot element
    e->cropElement = nullptr;
    spot->baseX = 100;
    stepScene(room, false);
    EXPECT_TRUE(hitTest(e, {100, 200}));   // off the element, on its hotspot element
    EXPECT_FALSE(hitTest(nullptr, {100, 200}));
}

}  // namespace
