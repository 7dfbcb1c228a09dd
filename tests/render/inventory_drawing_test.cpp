// The inventory drawn by the world into a real window: the bar's items at
// their slots, the piece counters ("2/5", or "x2" with item_count_x), and a
// picking flight half way along its arc. The hud scene draws both from a
// Renderer function, as a game's hud does.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/image_test_support.h"
#include "engine/ktext.h"
#include "engine/resource_archive.h"
#include "media/resource_cache.h"
#include "render/render_test_support.h"
#include "scene/scene_update.h"
#include "scene/scene_world.h"
#include "test_files.h"

namespace {

using namespace rendertest;
namespace fs = std::filesystem;

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

// Every glyph the counters use is a white block of 8 × 12 pixels, 10 apart,
// but "1", which is 4 pixels wide.
constexpr const char* kFont =
    "FONT 1 1 6\n"
    "32 20 0 23 11 4 12 0 0 0\n"
    "47 0 0 7 11 10 0 0 0 0\n"
    "49 0 0 3 11 10 0 0 0 0\n"
    "50 0 0 7 11 10 0 0 0 0\n"
    "53 0 0 7 11 10 0 0 0 0\n"
    "120 0 0 7 11 10 0 0 0 0\n";
constexpr const char* kPage = "-size 32x16 xc:white -alpha set -define dds:compression=none";

// Without an anchor the bar's slots lie at y 728, the first at x 360, then
// every 80 pixels; items are 80 pixels square.
class InventoryDrawing : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder_ = fs::path(LUMINDRA_TEST_WORK) / ("inventory_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        createDirectArchive();
        testfiles::writeBytes(folder_ / "counter.font", kFont);
        ASSERT_TRUE(imagetest::magick(std::string(kPage) + " '" +
                                      (folder_ / "counter_0.dds").string() + "'"));

        w = std::make_unique<SceneWorld>();
        HoWorld& world = w->world;
        world.startup().setStage(HoStage::kPlaying);
        hall = w->topScene("hall");
        HoScene* inventory =
            world.createScene(HoSceneSetup{"data/_interface/inventory", "inventory"});
        hud = world.createScene(HoSceneSetup{"data/_interface/hud", "hud"});
        // The red item has a picture of its own for nine pieces and more, the
        // green one a reflection; both are found in the cache by their names.
        picture("data/items/red_09.dds", argb(255, 255, 255, 0));
        picture("data/items/green_r.dds", argb(255, 0, 0, 255));
        element(inventory, "item_red", picture("data/items/red.dds", argb(255, 255, 0, 0)));
        element(inventory, "item_green", picture("data/items/green.dds", argb(255, 0, 255, 0)));
        element(inventory, "item_blue", picture("data/items/blue.png", argb(255, 0, 0, 255)));
        element(inventory, "item_plain", nullptr);  // no picture at all
        coin = element(hall, "coin", nullptr);
        coin->baseX = 340;
        coin->baseY = 284;
        drawer = element(hud, "drawer", picture("data/clear.png", argb(0, 0, 0, 0)));
        world.recordSpecialScenes();
        world.inventory().createItems();
        ASSERT_EQ(w->run(hud, "fun draw_bar %o {\n render_inventory %o\n"
                              " render_picking_animations\n}\n"),
                  std::vector<std::string>{});
        HoFunction* function = definedFunction(hud->script, intern("draw_bar"));
        ASSERT_NE(function, nullptr);
        *drawer->properties.findProperty(intern("Renderer"), true) = function->asValue;
        world.hud().bindNames();
        world.picking().prepare();
        for (HoItem* item : world.inventory().items()) item->totalCount = numberValue(5);
        *coin->properties.findProperty(intern("item"), true) = item(2)->self;
        world.flow().gotoScene(hall, nullptr, 0);
        for (int i = 0; i < 60 && (world.flow().transition() != HoTransition::kIdle ||
                                   world.flow().playScene() != hall);
             ++i) {
            world.step();
        }
        ASSERT_EQ(world.flow().playScene(), hall);
    }

    void TearDown() override {
        w.reset();
        fonts_.clear();
        if (!folder_.empty()) fs::remove_all(folder_);
        RenderTest::TearDown();
    }

    HoTexture* picture(const std::string& name, uint32_t pixel) {
        HoTexture* texture = w->world.resources().getTexture(name, false, false);
        pictures_.push_back({texture, pixel});
        return texture;
    }
    HoElement* element(HoScene* scene, const char* name, HoTexture* texture) {
        HoElement* e = w->world.createElement(scene, nullptr, intern(name));
        e->image.texture = texture;
        e->width = e->height = 80;
        scene->updateOrder.push_back(e);
        return e;
    }
    HoItem* item(size_t i) { return w->world.inventory().items()[i]; }
    // The number of separate runs of lit (text-coloured) pixels in row y
    // between x0 and x1: one per glyph drawn.
    int glyphRuns(int32_t y, int32_t x0, int32_t x1) const {
        int runs = 0;
        bool inside = false;
        for (int32_t x = x0; x < x1; ++x) {
            const bool lit = pixel(x, y).r > 100;
            if (lit && !inside) ++runs;
            inside = lit;
        }
        return runs;
    }
    void useCounterFont() {
        auto font = std::make_unique<KText>();
        ASSERT_TRUE(font->loadFont((folder_ / "counter.font").c_str(),
                                   (folder_ / "counter_0.dds").c_str()));
        w->world.fonts().set(0, std::move(font));
    }

    // Steps until the items have faded in, then draws a frame with the pictures
    // uploaded (there are no files to load them from).
    void drawFrame(int steps = 60) {
        for (int i = 0; i < steps; ++i) w->world.step();
        for (const auto& [texture, pixel] : pictures_) {
            if (texture->texture != nullptr) continue;
            texture->texture = new KTexture();
            const std::vector<uint32_t> pixels(16, pixel);
            EXPECT_TRUE(texture->texture->uploadPixels(pixels.data(), 4, 4, true));
        }
        w->world.render();
        readBack();
    }

    std::unique_ptr<SceneWorld> w;
    HoScene* hall = nullptr;
    HoScene* hud = nullptr;
    HoElement* coin = nullptr;
    HoElement* drawer = nullptr;

private:
    fs::path folder_;
    std::vector<std::unique_ptr<KText>> fonts_;
    std::vector<std::pair<HoTexture*, uint32_t>> pictures_;
};

TEST_F(InventoryDrawing, BarItemsAreDrawnAtTheirSlots) {
    w->world.inventory().pickItem(item(3), 1);
    w->world.inventory().pickItem(item(0), 1);
    w->world.inventory().pickItem(item(1), 1);
    w->world.inventory().useItem(item(3), 1);  // the item without a picture leaves again
    drawFrame();
    EXPECT_TRUE(pixelIs(360, 728, kRed));
    EXPECT_TRUE(pixelIs(322, 690, kRed));  // the item's box: 320..399 by 688..767
    EXPECT_TRUE(pixelIs(440, 728, kGreen));
    EXPECT_TRUE(pixelIs(318, 728, kBlack));
    EXPECT_TRUE(pixelIs(520, 728, kBlack));
    EXPECT_TRUE(pixelIs(360, 680, kBlack));
    // Used up, the red item leaves; the green one slides into its slot.
    w->world.inventory().useItem(item(0), 1);
    drawFrame(30);
    EXPECT_TRUE(pixelIs(360, 728, kGreen));
    EXPECT_TRUE(pixelIs(440, 728, kBlack));
}

// The image set follows the pieces shown: set 9 from nine pieces on, set 0
// for a count whose picture is missing. The reflection lies 20 pixels right
// of and below the item, under it.
TEST_F(InventoryDrawing, ImageSetsAndReflectionsComeFromTheirOwnPictures) {
    constexpr Rgb kYellow{255, 255, 0};
    item(0)->totalCount = numberValue(20);
    w->world.inventory().pickItem(item(0), 12);
    w->world.inventory().pickItem(item(1), 1);
    drawFrame();
    EXPECT_TRUE(pixelIs(360, 728, kYellow));
    EXPECT_TRUE(pixelIs(440, 728, kGreen));
    EXPECT_TRUE(pixelIs(490, 750, kBlue));
    EXPECT_TRUE(pixelIs(490, 700, kBlack));
    w->world.inventory().useItem(item(0), 11);
    drawFrame(1);
    EXPECT_TRUE(pixelIs(360, 728, kRed));
}

// "2/5" is three glyphs centred on the item (345..374), "x2" two (350..369),
// white over a black outline.
TEST_F(InventoryDrawing, CountersShowHeldOfLeftOrTimesHeld) {
    useCounterFont();
    w->world.inventory().pickItem(item(0), 2);
    drawFrame();
    EXPECT_TRUE(pixelIs(347, 728, kWhite));
    EXPECT_TRUE(pixelIs(371, 728, kWhite));
    EXPECT_TRUE(pixelIs(360, 700, kRed));
    *item(0)->properties.findProperty(intern("item_count_x"), true) = numberValue(1);
    drawFrame(1);
    EXPECT_TRUE(pixelIs(347, 728, kRed));
    EXPECT_TRUE(pixelIs(352, 728, kWhite));
    EXPECT_TRUE(pixelIs(366, 728, kWhite));
    EXPECT_TRUE(pixelIs(373, 728, kRed));
    // With one piece left in the game no counter is drawn.
    w->world.inventory().useItem(item(0), 1);
    item(0)->totalCount = numberValue(2);
    drawFrame(1);
    EXPECT_TRUE(pixelIs(360, 728, kRed));
}

// The counter shows the pieces that have arrived: "1/5" while the second
// flies, "2/5" once it has landed.
TEST_F(InventoryDrawing, CountersLeaveOutPiecesInFlight) {
    useCounterFont();
    w->world.inventory().pickItem(item(2), 1);
    HoPickingRequest request;
    request.element = coin;
    HoPickingAnimation* flight = w->world.picking().start(request);
    ASSERT_NE(flight, nullptr);
    drawFrame(60);
    EXPECT_EQ(item(2)->held(), 2);
    EXPECT_TRUE(pixelIs(347, 728, kWhite));
    EXPECT_TRUE(pixelIs(351, 728, kBlue));
    drawFrame(100);
    ASSERT_TRUE(flight->landed);
    EXPECT_TRUE(pixelIs(351, 728, kWhite));
}

// The coin at (340, 284) flies to the first slot (360, 728): half way it is
// 25 pixels above the straight line, at (350, 481), and 100 pixels wide.
TEST_F(InventoryDrawing, AFlightIsDrawnOnItsArc) {
    HoPickingRequest request;
    request.element = coin;
    HoPickingAnimation* flight = w->world.picking().start(request);
    ASSERT_NE(flight, nullptr);
    drawFrame(75);
    ASSERT_EQ(flight->phase, 2);
    ASSERT_EQ(flight->counter, 75);
    EXPECT_TRUE(pixelIs(350, 481, kBlue));
    EXPECT_TRUE(pixelIs(302, 481, kBlue));
    EXPECT_TRUE(pixelIs(397, 481, kBlue));
    EXPECT_TRUE(pixelIs(296, 481, kBlack));
    EXPECT_TRUE(pixelIs(350, 535, kBlack));  // below the picture
    // The piece is not shown in the bar until it lands.
    EXPECT_TRUE(pixelIs(360, 728, kBlack));
}

// A pop-up types itself in within half a second: max(length, 10) × age / 50
// characters. The glyphs are drawn from the pop-up's top-left corner.
TEST_F(InventoryDrawing, PopUpTextTypesItselfIn) {
    useCounterFont();
    drawFrame(1);
    const struct {
        const char* text;
        int32_t age;
        int shown;
    } rows[] = {
        {"2222", 19, 3}, {"2222", 20, 4}, {"2222", 80, 4},
        {"222222222222222222222222222222", 49, 29}, {"222222222222222222222222222222", 50, 30},
    };
    for (const auto& row : rows) {
        w->world.render();
        w->world.hud().drawPopup(row.text, 20, 100, row.age, 1, false);
        w->world.spriteBatch().flush();
        readBack();
        EXPECT_EQ(glyphRuns(105, 0, 1280), row.shown)
            << row.text << " at " << row.age;
    }
    // Kept on the screen, a pop-up ends six pixels before the right edge.
    w->world.render();
    w->world.hud().drawPopup("2222", 1270, 100, 100, 1, true);
    w->world.spriteBatch().flush();
    readBack();
    EXPECT_EQ(glyphRuns(105, 1200, 1280), 4);
    EXPECT_GT(pixel(1264, 105).r, 100);
    EXPECT_TRUE(pixelIs(1272, 105, kBlack));
}

}  // namespace
