// Scenes drawn by the world into a real window: slot alpha over the darkened
// scenes below, draw calls per texture change and occlusion, crop clipping,
// camera views, Renderer functions, sprite-sheet frames, the pointers scene in
// the overlay, and the element's tint and blend colour.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/resource_cache.h"
#include "render/render_test_support.h"
#include "scene/scene_update.h"
#include "scene/scene_world.h"

namespace {

using namespace rendertest;

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

HoValue number(float value) { return HoValue{HoValueType::number, value, nullptr}; }

class SceneDrawing : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        w = std::make_unique<SceneWorld>();
        w->world.startup().setStage(HoStage::kPlaying);
        hall = w->topScene("hall");
        cellar = w->topScene("cellar");
    }

    // The world, with its textures, goes while the GL context still exists.
    void TearDown() override {
        w.reset();
        RenderTest::TearDown();
    }

    // A picture of one colour (0xAARRGGBB), uploaded now and again whenever a
    // scene's resources were requested: there is no file to load it from.
    HoTexture* picture(const std::string& name, uint32_t pixel) {
        HoTexture* texture = w->world.resources().getTexture(name, false, false);
        pictures_.push_back({texture, pixel});
        upload(texture, pixel);
        return texture;
    }
    static void upload(HoTexture* texture, uint32_t pixel) {
        if (texture->texture != nullptr) return;
        texture->texture = new KTexture();
        const std::vector<uint32_t> pixels(16, pixel);
        EXPECT_TRUE(texture->texture->uploadPixels(pixels.data(), 4, 4, true));
    }
    void restorePictures() {
        for (const auto& [texture, pixel] : pictures_) upload(texture, pixel);
    }

    // An element of `scene` showing `texture` over the box of `width` × `height`
    // centred on (x, y).
    HoElement* element(HoScene* scene, const char* name, HoTexture* texture, float x, float y,
                       float width, float height) {
        HoElement* e = w->world.createElement(scene, nullptr, intern(name));
        e->image.texture = texture;
        e->baseX = x;
        e->baseY = y;
        e->width = width;
        e->height = height;
        scene->updateOrder.push_back(e);
        return e;
    }

    // Makes `scene` the play scene, fully faded in.
    void play(HoScene* scene) {
        w->world.flow().gotoScene(scene, nullptr, 0);
        for (int i = 0; i < 60 && (w->world.flow().transition() != HoTransition::kIdle ||
                                   w->world.flow().playScene() != scene);
             ++i) {
            w->world.step();
        }
        ASSERT_EQ(w->world.flow().playScene(), scene);
        ASSERT_FLOAT_EQ(w->world.flow().sceneFade(), 1);
        restorePictures();
    }

    void drawFrame() {
        resetDrawCallCount();
        w->world.render();
        readBack();
    }

    std::unique_ptr<SceneWorld> w;
    HoScene* hall = nullptr;
    HoScene* cellar = nullptr;

private:
    std::vector<std::pair<HoTexture*, uint32_t>> pictures_;
};

TEST_F(SceneDrawing, HalfOpenSlotIsDrawnAtHalfAlphaOverItsBlackness) {
    element(hall, "back", picture("data/white.png", argb(255, 255, 255, 255)), 640, 384, 1280,
            768);
    HoScene* menu =
        w->world.createScene(HoSceneSetup{"data/_interface/menu", "menu"});
    element(menu, "panel", picture("data/red.png", argb(255, 255, 0, 0)), 640, 384, 200, 200);
    menu->variable(HO_SV_OPEN_TIME) = number(1);
    menu->variable(HO_SV_ZOOM_SCALE) = number(1);
    menu->variable(HO_SV_BACKGROUND_BLACKNESS_ALPHA) = number(0.8f);
    play(hall);
    w->world.flow().openScene(menu);
    const HoSceneSlot& slot = w->world.flow().zoomSlots()[0];
    for (int i = 0; i < 200 && slot.level < 0.5f - 1e-4f; ++i) w->world.step();
    ASSERT_NEAR(slot.level, 0.5f, 1e-4f);
    drawFrame();
    // White under black at 0.4, then red at 0.5 over that.
    EXPECT_TRUE(pixelIs(100, 100, rgbOf(0.6f, 0.6f, 0.6f)));
    EXPECT_TRUE(pixelIs(640, 384, rgbOf(0.8f, 0.3f, 0.3f)));
}

TEST_F(SceneDrawing, OneDrawCallPerTextureChangeAndNothingBehindAnOccluder) {
    HoTexture* red = picture("data/red.png", argb(255, 255, 0, 0));
    HoTexture* green = picture("data/green.png", argb(255, 0, 255, 0));
    // Far to near: red, red, green, green, red.
    HoTexture* const order[] = {red, red, green, green, red};
    for (int i = 0; i < 5; ++i) {
        HoElement* e = element(hall, ("spot_" + std::to_string(i)).c_str(),
                               order[i], 100 + 100 * i, 100, 50, 50);
        e->baseZ = float(10 - i);
    }
    play(hall);
    drawFrame();
    EXPECT_EQ(drawCallCount(), 3);
    EXPECT_TRUE(pixelIs(100, 100, kRed));
    EXPECT_TRUE(pixelIs(400, 100, kGreen));

    // A black screen between the greens and the last red hides all but the red.
    HoElement* curtain = element(
        hall, "curtain",
        picture("data/_interface/images/black.dds", argb(255, 0, 0, 0)), 640, 384, 1280, 768);
    curtain->baseZ = 6.5f;
    w->world.step();
    drawFrame();
    EXPECT_EQ(drawCallCount(), 2);
    EXPECT_TRUE(pixelIs(100, 100, kBlack));
    EXPECT_TRUE(pixelIs(500, 100, kRed));
}

struct CropCase {
    float offsetX;
    bool clipped;
};

TEST_F(SceneDrawing, CropOffsetsClipToTheElementsShiftedBox) {
    HoElement* bar =
        element(hall, "bar", picture("data/red.png", argb(255, 255, 0, 0)), 640, 384, 200, 100);
    play(hall);
    for (const CropCase c : {CropCase{0.0005f, false}, CropCase{-100, true}}) {
        *bar->properties.findProperty(intern("crop_offset_x"), true) = number(c.offsetX);
        drawFrame();
        EXPECT_TRUE(pixelIs(560, 384, kRed)) << c.offsetX;
        EXPECT_TRUE(pixelIs(700, 384, c.clipped ? kBlack : kRed)) << c.offsetX;
        EXPECT_TRUE(pixelIs(300, 384, kBlack)) << c.offsetX;
    }
}

TEST_F(SceneDrawing, ElementsDrawThroughTheirSceneOrTheirCameraScenesView) {
    element(hall, "near", picture("data/red.png", argb(255, 255, 0, 0)), 640, 384, 100, 100);
    HoElement* far =
        element(hall, "far", picture("data/green.png", argb(255, 0, 255, 0)), 640, 200, 100, 100);
    far->cameraScene = cellar->self;
    play(hall);
    hall->variable(HO_SV_CAMERA_X) = number(100);  // the hall looks 100 pixels further right
    w->world.step();
    cellar->view.offsetX = 200;  // the cellar is not shown, so its view stays
    drawFrame();
    EXPECT_TRUE(pixelIs(500, 384, kRed));
    EXPECT_TRUE(pixelIs(650, 384, kBlack));
    EXPECT_TRUE(pixelIs(850, 200, kGreen));
    EXPECT_TRUE(pixelIs(650, 200, kBlack));
}

TEST_F(SceneDrawing, RendererReplacesTheElementsPicture) {
    HoElement* drawn =
        element(hall, "drawn", picture("data/red.png", argb(255, 255, 0, 0)), 400, 384, 100, 100);
    HoElement* plain =
        element(hall, "plain", picture("data/red.png", argb(255, 255, 0, 0)), 800, 384, 100, 100);
    drawn->baseAlpha = 0.75f;
    w->run(hall, "fun draw_it %o {\n print drawn with %o\n}\n");
    HoFunction* function = definedFunction(hall->script, intern("draw_it"));
    ASSERT_NE(function, nullptr);
    *drawn->properties.findProperty(intern("Renderer"), true) = function->asValue;
    // Anything but a defined function leaves the element drawn as usual.
    *plain->properties.findProperty(intern("Renderer"), true) = number(1);
    play(hall);
    w->lines.clear();
    drawFrame();
    EXPECT_EQ(w->lines, (std::vector<std::string>{"drawn with 0.75"}));
    EXPECT_TRUE(pixelIs(400, 384, kBlack));
    EXPECT_TRUE(pixelIs(800, 384, kRed));
}

TEST_F(SceneDrawing, SpriteSheetFramesComeFromTheImageSource) {
    // An 8×4 sheet of two frames side by side: red, then green.
    HoTexture* sheet = w->world.resources().getTexture("data/sheet.png", false, false);
    std::vector<uint32_t> pixels(32);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = i % 8 < 4 ? argb(255, 255, 0, 0) : argb(255, 0, 255, 0);
    }
    HoElement* lamp = element(hall, "lamp", nullptr, 400, 384, 100, 100);
    HoElement* copy = element(hall, "copy", nullptr, 800, 384, 100, 100);
    play(hall);
    sheet->texture = new KTexture();
    ASSERT_TRUE(sheet->texture->uploadPixels(pixels.data(), 8, 4, true));
    lamp->image.texture = sheet;
    lamp->image.columns = 2;
    copy->imageElement = lamp;  // draws the lamp's picture in its own place
    drawFrame();
    EXPECT_TRUE(pixelIs(400, 384, kRed));
    EXPECT_TRUE(pixelIs(800, 384, kRed));
    lamp->image.firstFrame = 1;
    drawFrame();
    EXPECT_TRUE(pixelIs(400, 384, kGreen));
    EXPECT_TRUE(pixelIs(800, 384, kGreen));
}

TEST_F(SceneDrawing, OverlayDrawsThePointersSceneButNotItsPointers) {
    HoScene* pointers = w->world.createScene(
        HoSceneSetup{"data/_interface/pointers", "pointers"});
    w->world.pointer().createPointers(nullptr);
    ASSERT_EQ(w->world.pointer().pointersScene(), pointers);
    element(pointers, "badge", picture("data/red.png", argb(255, 255, 0, 0)), 200, 200, 50, 50);
    HoElement* pointer = element(pointers, "pointer_click",
                                 picture("data/green.png", argb(255, 0, 255, 0)), 400, 200, 50, 50);
    pointer->pointerImage = true;  // drawn as the pointer, by the pointer code
    stepScene(pointers, true);
    w->world.drawOverlay();
    readBack();
    EXPECT_TRUE(pixelIs(200, 200, kRed));
    EXPECT_TRUE(pixelIs(400, 200, kBlack));
}

TEST_F(SceneDrawing, TintAndBlendColourColourThePicture) {
    HoElement* e =
        element(hall, "glass", picture("data/white.png", argb(255, 255, 255, 255)), 640, 384,
                100, 100);
    e->tintGreen = 0.5f;
    e->tintBlue = 0.25f;
    play(hall);
    drawFrame();
    EXPECT_TRUE(pixelIs(640, 384, rgbOf(1, 0.5f, 0.25f)));
    e->blendColour = true;
    e->blendRed = 0.5f;
    drawFrame();
    EXPECT_TRUE(pixelIs(640, 384, rgbOf(0.5f, 0.5f, 0.25f)));
    EXPECT_TRUE(pixelIs(100, 100, kBlack));
}

}  // namespace
