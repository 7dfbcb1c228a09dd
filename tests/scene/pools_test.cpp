// Block pools and the scene content built from them: records never move,
// oversized requests get their own block, tracks and hit polygons take their
// keys and points from the world's pools, and finished hit shapes have their
// centroids, areas and centre.
#include <gtest/gtest.h>

#include <vector>

#include "engine/block_pool.h"
#include "scene_world.h"

namespace {

// ---- Pools ----

struct PoolCase {
    // Each entry is the run sizes passed to allocate in order, and the number of blocks a pool
    // with a block size of 4 is expected to hold after them.
    std::vector<size_t> requests;
    size_t blocks;
};

// Traced with blocks of 4: {4, 1} fills the first block exactly, so the single record opens a
// second; {3, 2} leaves one free record, too few for 2, so a second block again; {1, 9, 1} ends
// with three blocks, so the last record is not put back into the first block's three free records;
// {2, 2, 0} fills one block and the 0, counted as 1, needs a second.
const PoolCase kPoolCases[] = {
    {{1, 1, 1, 1}, 1},
    {{4, 1}, 2},        // the fifth record starts a new block
    {{3, 2}, 2},        // a run never straddles two blocks
    {{9}, 1},           // larger than a block: a block of its own
    {{1, 9, 1}, 3},
    {{2, 2, 0}, 2},     // 0 counts as 1
};

TEST(BlockPool, HandsOutRunsFromBlocks) {
    for (const PoolCase& c : kPoolCases) {
        // A fresh pool for each case, every one with 4 records per block, so the expected block
        // counts above depend only on the requests.
        HoBlockPool<int32_t> pool(4);
        size_t total = 0;
        for (size_t request : c.requests) {
            int32_t* run = pool.allocate(request);
            // Every record of a run comes back zeroed, and a request of 0 still yields one usable
            // record.
            for (size_t i = 0; i < (request > 0 ? request : 1); ++i) EXPECT_EQ(run[i], 0);
            total += request > 0 ? request : 1;
        }
        EXPECT_EQ(pool.blockCount(), c.blocks);
        // count() totals the records handed out, with 0 counted as 1, rather than the capacity of
        // the blocks: {9} gives 9, not 4 plus 9.
        EXPECT_EQ(pool.count(), total);
    }
}

TEST(BlockPool, RecordsNeverMove) {
    // Ten single records at 3 per block need 4 blocks (3 + 3 + 3 + 1). The pointers taken before
    // the later blocks were added still read their own widths, so growing the pool never moves a
    // record that was already handed out.
    HoBlockPool<HoElement> pool(3);
    std::vector<HoElement*> made;
    for (int i = 0; i < 10; ++i) {
        made.push_back(pool.allocate());
        made.back()->width = float(i);
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(made[size_t(i)]->width, float(i));
    EXPECT_EQ(pool.blockCount(), 4u);
}

// Each of the world's pools has its own fixed block size, checked here one pool at a time.
TEST(WorldPools, UseTheBlockSizesOfTheModel) {
    HoWorld world;
    const HoWorld::Pools& pools = world.pools();
    EXPECT_EQ(pools.elements.blockSize(), 10000u);
    EXPECT_EQ(pools.groups.blockSize(), 1000u);
    EXPECT_EQ(pools.tracks.blockSize(), 10000u);
    EXPECT_EQ(pools.hotspots.blockSize(), 1000u);
    EXPECT_EQ(pools.keyTimes.blockSize(), 1000000u);
    EXPECT_EQ(pools.floats.blockSize(), 1000000u);
    EXPECT_EQ(pools.points.blockSize(), 10000u);
    EXPECT_EQ(pools.sounds.blockSize(), 1000u);
}

// ---- Content ----

TEST(SceneContent, ElementsStartWithTheirDefaults) {
    SceneWorld w;
    HoScene* room = w.topScene("room");
    // Without a template the element's scene and source scene are both the room it was created in.
    HoElement* e = w.world.createElement(room, nullptr, intern("lamp"));
    EXPECT_EQ(e->scene, room);
    EXPECT_EQ(e->sourceScene, room);
    // 640 by 384 is the middle of the 1280 by 768 screen that the render tests cover with
    // full-screen elements.
    EXPECT_EQ(e->baseX, 640);
    EXPECT_EQ(e->baseY, 384);
    EXPECT_EQ(e->pivotX, 0.5f);
    EXPECT_EQ(e->speed, 1);
    EXPECT_EQ(e->waveColumnSpeed, 1);
    EXPECT_EQ(e->waveRowAmplitude, 0.5f);
    EXPECT_TRUE(e->visible && e->active && !e->modified);
    // Creating one element takes exactly one record from the world's element pool.
    EXPECT_EQ(w.world.pools().elements.count(), 1u);
}

TEST(SceneContent, TemplateCopiesRememberTheirSourceScene) {
    SceneWorld w;
    HoScene* room = w.topScene("room");
    HoScene* templ = w.topScene("template_play");
    // The template goes in the second argument; the copy is listed only in the room, and the
    // template is remembered only as its source scene.
    HoElement* copy = w.world.createElement(room, templ, intern("frame"));
    EXPECT_EQ(copy->sourceScene, templ);
    EXPECT_EQ(room->findElement(intern("frame")), copy);
    EXPECT_EQ(templ->findElement(intern("frame")), nullptr);
}

TEST(SceneContent, TracksTakeKeysFromThePools) {
    SceneWorld w;
    HoScene* room = w.topScene("room");
    HoElement* e = w.world.createElement(room, nullptr, intern("bird"));
    // Each track takes as many key times and float values as its capacity, and the second track's
    // keys follow straight after the first's: y's times start 3 after x's.
    HoTrack* x = w.world.createTrack(e, &e->baseX, 3);
    HoTrack* y = w.world.createTrack(e, &e->baseY, 2);
    ASSERT_NE(x, nullptr);
    // A capacity of 0 yields no track, takes nothing from the pools (5 = 3 + 2 below) and is not
    // listed in the room.
    EXPECT_EQ(w.world.createTrack(e, &e->baseZ, 0), nullptr);
    // Tracks are listed on the element's scene in the order they were created.
    EXPECT_EQ(room->tracks, (std::vector<HoTrack*>{x, y}));
    EXPECT_EQ(x->capacity, 3);
    EXPECT_EQ(x->count, 0);
    EXPECT_EQ(x->target, &e->baseX);
    EXPECT_EQ(y->times, x->times + 3);
    EXPECT_EQ(w.world.pools().keyTimes.count(), 5u);
    EXPECT_EQ(w.world.pools().floats.count(), 5u);
}

// Writes only the first four points, clockwise in screen coordinates (y grows downward) from the
// top-left corner.
void setSquare(HoHotspot* polygon, float left, float top, float size) {
    polygon->points[0] = {left, top};
    polygon->points[1] = {left + size, top};
    polygon->points[2] = {left + size, top + size};
    polygon->points[3] = {left, top + size};
}

// The element name picks the kind of element, the increment is set before the polygons are added,
// and area and centreX are the expected totals for the two squares below.
struct HotspotCase {
    const char* element;
    float increment;
    float area;
    float centreX;
};

// The small square spans 0..2 (area 4) and the big one 4..8 (area 16), so 20 in all, and 4 is the
// middle of the combined x range 0..8. Moving each corner outward by the square root of 2 along
// the diagonal moves it 1 in x and 1 in y: the squares become 4 by 4 and 6 by 6 (16 + 36), the
// range becomes -1..9, and its middle stays 4.
const HotspotCase kHotspotCases[] = {
    {"door", 0, 4 + 16, 4},
    // Grown: each corner moves outward along the diagonal by the increment.
    {"door", 1.41421356f, 16 + 36, 4},
    {"ps_smoke", 1.41421356f, 4 + 16, 4},  // particle emitters keep their shape
};

TEST(SceneContent, FinishedHitShapesHaveCentroidsAreasAndCentre) {
    for (const HotspotCase& c : kHotspotCases) {
        SceneWorld w;
        HoScene* room = w.topScene("room");
        HoElement* e = w.world.createElement(room, nullptr, intern(c.element));
        // Set before the polygons are added and finished, so the growth applies to both of them.
        w.world.setHotspotSizeIncrement(c.increment);
        // The second argument is the kind (2 for the small square, checked below) and the third
        // the point count.
        HoHotspot* small = w.world.addHotspot(e, 2, 4);
        HoHotspot* big = w.world.addHotspot(e, 0, 4);
        setSquare(small, 0, 0, 2);
        setSquare(big, 4, 0, 4);
        // Finishing computes each polygon's centroid and the element's area and centre, and closes
        // each polygon: point 4 repeats point 0, so room exists for one point past the count.
        w.world.finishHotspots(e);
        EXPECT_NEAR(e->hotspotArea, c.area, 1e-3) << c.element;
        EXPECT_NEAR(e->hotspotCentre.x, c.centreX, 1e-3) << c.element;
        // Growth is symmetric about each square's middle, so the centroids are the same in every
        // case: x 1 for the small square, y 2 for the big one.
        EXPECT_FLOAT_EQ(small->centroid.x, 1);
        EXPECT_FLOAT_EQ(big->centroid.y, 2);
        EXPECT_EQ(small->points[4].x, small->points[0].x);
        EXPECT_EQ(small->kind, 2);
    }
}

TEST(SceneContent, HitShapesHoldAtMostOneHundredPolygonsOfThreeToOneHundredPoints) {
    SceneWorld w;
    HoElement* e = w.world.createElement(w.topScene("room"), nullptr, intern("wall"));
    // Point counts are clamped into 3..100: a request of 1 gets 3 and a request of 500 gets 100.
    EXPECT_EQ(w.world.addHotspot(e, 0, 1)->pointCount, 3);
    EXPECT_EQ(w.world.addHotspot(e, 0, 500)->pointCount, 100);
    // Two polygons exist already, so this loop fills the element up to kMaxHotspots; the next
    // request yields null and the count stays at the limit.
    for (int i = 2; i < HoElement::kMaxHotspots; ++i) ASSERT_NE(w.world.addHotspot(e, 0, 3), nullptr);
    EXPECT_EQ(w.world.addHotspot(e, 0, 3), nullptr);
    EXPECT_EQ(e->hotspots.size(), size_t(HoElement::kMaxHotspots));
}

}  // namespace
