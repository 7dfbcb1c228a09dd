// Picking animations: the phases and their lengths, the arc and size of a
// flight, the fade of a plain flight, the landing point following the bar,
// the piece that shows only once it lands, and flights cut short.
#include <gtest/gtest.h>

#include "inventory_world.h"
#include "media/resource_cache.h"

namespace inventory_test {
namespace {

class PickingTest : public InventoryWorld {
protected:
    // The coin found in the hall flies into the bar from `phase`.
    HoPickingAnimation* pickCoin(int32_t phase) {
        HoPickingRequest request;
        request.element = element(hall, "coin");
        request.startPhase = phase;
        return world().picking().start(request);
    }
    // A stand-in picture: frames are worked out only for a flight that draws.
    HoTexture* picture() { return world().resources().getTexture("picture.dds", false, false); }
    HoFlightFrame frame(const HoPickingAnimation* a) {
        HoFlightFrame f;
        EXPECT_TRUE(world().picking().frameOf(*a, &f));
        return f;
    }
};

TEST_F(PickingTest, APickupGrowsFliesAndLandsWhileTheBarStaysOut) {
    HoItem* coin = item("item_coin");
    HoPickingAnimation* a = pickCoin(1);
    ASSERT_NE(a, nullptr);
    // The piece counts at once but shows only once it lands.
    EXPECT_EQ(coin->held(), 1);
    EXPECT_EQ(coin->inFlight, 1);
    EXPECT_TRUE(coin->inBar());
    step(10);
    EXPECT_EQ(bar().barState(), HoBarState::kShown);
    EXPECT_FLOAT_EQ(coin->presenceTarget, 0);
    step(89);
    EXPECT_EQ(a->phase, 1);
    step();
    EXPECT_EQ(a->phase, 2);
    step(149);
    EXPECT_EQ(a->phase, 2);
    EXPECT_EQ(coin->inFlight, 1);
    step();
    EXPECT_EQ(a->phase, 3);
    EXPECT_EQ(coin->inFlight, 0);
    EXPECT_FLOAT_EQ(coin->presence, 1);
    EXPECT_EQ(coin->popupDuration, 200);
    // The landing effect: pickup_front at once, pickup_back 25 ticks later.
    HoElement* back = element(hud, "pickup_back");
    EXPECT_TRUE(element(hud, "pickup_front")->visible);
    step(24);
    EXPECT_FALSE(back->visible);
    step();
    EXPECT_TRUE(back->visible);
    EXPECT_FLOAT_EQ(back->overrideX, coin->x);
    step(53);
    EXPECT_FALSE(a->finished);
    step();
    EXPECT_TRUE(world().picking().animations().empty());
    EXPECT_FALSE(back->visible);
    // The bar stays out for the pickup hold of two seconds after the landing.
    EXPECT_EQ(bar().pickupHold(), 200);
    step(199);
    EXPECT_EQ(bar().barState(), HoBarState::kShown);
    EXPECT_EQ(step(), Lines{"slideout"});
    EXPECT_EQ(bar().barState(), HoBarState::kSlidingOut);
    step();
    EXPECT_EQ(bar().barState(), HoBarState::kHidden);
}

TEST_F(PickingTest, AFlightWithTheDefaultsPeaksAt25PixelsAndAQuarterLarger) {
    HoPickingAnimation* a = pickCoin(2);
    ASSERT_NE(a, nullptr);
    a->texture = picture();
    // The coin stands at (340, 284); its slot is the first of the bar.
    EXPECT_FLOAT_EQ(a->start.x, 340);
    EXPECT_FLOAT_EQ(a->start.y, 284);
    EXPECT_FLOAT_EQ(a->end.x, 360);
    EXPECT_FLOAT_EQ(a->end.y, 718);
    a->counter = 75;
    const HoFlightFrame mid = frame(a);
    EXPECT_FLOAT_EQ(mid.x, (340 + 360) / 2.0f);
    EXPECT_FLOAT_EQ(mid.y, (284 + 718) / 2.0f - 25);
    EXPECT_FLOAT_EQ(mid.width, 80 * 1.25f);
    EXPECT_FLOAT_EQ(mid.alpha, 1);
    a->counter = 0;
    EXPECT_FLOAT_EQ(frame(a).y, 284);
    EXPECT_FLOAT_EQ(frame(a).width, 80);
}

TEST_F(PickingTest, APlainFlightFadesOverItsSecondHalf) {
    HoPickingRequest request;
    request.element = element(hall, "lamp");
    request.target = element(hall, "shelf");
    HoPickingAnimation* a = world().picking().start(request);
    ASSERT_NE(a, nullptr);
    a->texture = picture();
    const struct {
        int32_t counter;
        float alpha;
    } rows[] = {{0, 1}, {75, 1}, {90, 0.8f}, {112, 0.5066667f}, {150, 0}};
    for (const auto& row : rows) {
        a->counter = row.counter;
        EXPECT_NEAR(frame(a).alpha, row.alpha, 1e-5) << row.counter;
    }
    // Without an item it ends with the flight: no landing effect.
    a->counter = 0;
    step(149);
    EXPECT_EQ(a->phase, 2);
    step();
    EXPECT_TRUE(world().picking().animations().empty());
    EXPECT_FALSE(element(hud, "pickup_front")->visible);
    // Without a target a plain flight does not start.
    request.target = nullptr;
    EXPECT_EQ(world().picking().start(request), nullptr);
}

TEST_F(PickingTest, NothingFliesForAnItemWhosePiecesAreAllUsed) {
    script("pick_item ^item_coin 5\nuse ^item_coin 5");
    EXPECT_EQ(pickCoin(2), nullptr);
    EXPECT_EQ(item("item_coin")->inFlight, 0);
    EXPECT_EQ(item("item_coin")->held(), 0);
    EXPECT_TRUE(world().picking().animations().empty());
}

TEST_F(PickingTest, AScriptStartsAFlightWithTheDefaults) {
    EXPECT_EQ(w.fire(hall, "pick_coin"), Lines{});
    ASSERT_EQ(world().picking().animations().size(), 1u);
    const HoPickingAnimation* a = world().picking().animations()[0];
    EXPECT_EQ(a->item, item("item_coin"));
    EXPECT_FLOAT_EQ(a->arcHeight, 100);
    EXPECT_FLOAT_EQ(a->bulge, 1);
    EXPECT_FLOAT_EQ(a->fade, 0.5f);
    EXPECT_EQ(a->phase, 2);
    EXPECT_TRUE(element(hall, "coin")->modified);
}

TEST_F(PickingTest, ASceneSwitchLandsAFlyingPieceAtOnce) {
    HoItem* coin = item("item_coin");
    pickCoin(2);
    step(20);
    ASSERT_EQ(coin->inFlight, 1);
    w.playScene(cellar);
    EXPECT_EQ(coin->inFlight, 0);
    EXPECT_EQ(coin->held(), 1);
    EXPECT_TRUE(world().picking().animations().empty());
}

TEST_F(PickingTest, UsingAFlyingItemEndsItsFlight) {
    HoItem* coin = item("item_coin");
    HoPickingAnimation* a = pickCoin(2);
    step(20);
    script("use ^item_coin");
    EXPECT_TRUE(a->finished);
    EXPECT_EQ(coin->inFlight, 0);
    EXPECT_FALSE(coin->inBar());
    EXPECT_EQ(coin->used(), 1);
}

TEST_F(PickingTest, AnItemAnElementHoldsFliesToThatElementAndEndsThere) {
    HoItem* coin = item("item_coin");
    HoElement* lamp = element(hall, "lamp");
    coin->holder = lamp->self;
    HoPickingAnimation* a = pickCoin(2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(bar().forcePositionByItem().type, HoValueType::none);
    EXPECT_FLOAT_EQ(a->end.x, 940);
    EXPECT_FLOAT_EQ(a->end.y, 284);
    EXPECT_FLOAT_EQ(a->end.width, 40);
    EXPECT_FALSE(world().picking().itemOnTheWay());
    step(150);
    // No landing effect and no pickup hold: the bar has nothing to show.
    EXPECT_TRUE(world().picking().animations().empty());
    EXPECT_FALSE(element(hud, "pickup_front")->visible);
    EXPECT_EQ(bar().pickupHold(), 0);
    EXPECT_EQ(coin->held(), 1);
    EXPECT_FALSE(coin->inBar());
    EXPECT_EQ(bar().barState(), HoBarState::kHidden);
}

// Two visible slots: the coin, fourth in the bar, brings the bar's end into
// view, and its slot moves 160 pixels left while it flies.
class PickingNarrowBarTest : public PickingTest {
protected:
    PickingNarrowBarTest() { gameConfigText = "inventory_visible_items=2\n"; }
};

// The pre-picking curve grows the picture from nothing to twice its size over
// the first half second while it fades in.
class PrePickingTest : public PickingTest {
protected:
    PrePickingTest() { gameConfigText = "hud_pre_picking_factor_0=0\nhud_pre_picking_factor_1=2\n"; }
};

TEST_F(PrePickingTest, ThePictureGrowsAndFadesInWhereItWasFound) {
    HoPickingAnimation* a = pickCoin(1);
    ASSERT_NE(a, nullptr);
    a->texture = picture();
    const struct {
        int32_t counter;
        float scale, alpha;
    } rows[] = {{0, 0, 0}, {25, 1, 0.5f}, {50, 2, 1}, {75, 1.5f, 1}, {100, 1, 1}};
    for (const auto& row : rows) {
        a->counter = row.counter;
        const HoFlightFrame f = frame(a);
        // The cosine comes from a table.
        EXPECT_NEAR(f.width, 80 * row.scale, 0.05) << row.counter;
        EXPECT_NEAR(f.alpha, row.alpha, 1e-5) << row.counter;
        EXPECT_FLOAT_EQ(f.x, 340);
        EXPECT_FLOAT_EQ(f.y, 284);
    }
    // get_scale_factor reads the same curve.
    EXPECT_EQ(script("get_scale_factor #s 50\nprint #s"), Lines{"2"});
}

TEST_F(PickingNarrowBarTest, TheLandingPointFollowsTheScrollingBarByTwoPixelsATick) {
    script("pick_item ^item_key\npick_item ^gem\npick_item ^item_box");
    HoPickingAnimation* a = pickCoin(2);
    ASSERT_NE(a, nullptr);
    HoItem* coin = item("item_coin");
    EXPECT_FLOAT_EQ(a->end.x, 840);
    float last = a->end.x;
    for (int i = 0; i < 100; ++i) {
        step();
        EXPECT_LE(last - a->end.x, 2.0f) << i;
        EXPECT_GE(last - a->end.x, 0.0f) << i;
        last = a->end.x;
    }
    EXPECT_EQ(bar().firstVisibleIndex(), 2);
    EXPECT_FLOAT_EQ(coin->slotX, 680);
    EXPECT_FLOAT_EQ(a->end.x, 680);
}

}  // namespace
}  // namespace inventory_test
