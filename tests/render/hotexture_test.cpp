// Game pictures on a real GL context: loading and sampling state, atlas sub-images,
// colours, stretched drawing, failed loads and unloading.
#include <GL/gl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/image_test_support.h"
#include "engine/resource_archive.h"
#include "media/resource_cache.h"
#include "media/texture.h"
#include "render/render_test_support.h"

namespace {

using namespace rendertest;

namespace fs = std::filesystem;

constexpr Rgb kRed{255, 0, 0}, kLime{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0},
    kBlack{0, 0, 0};

// A 56×56 page (texture 64×64): a white frame 12 pixels wide around a 32×32 block
// of four 16×16 squares, red and lime above, blue and yellow below. The block is
// the sub-image "F/mid.dds".
constexpr const char* kPageCommand =
    "\\( -size 16x16 xc:red xc:lime +append \\) \\( -size 16x16 xc:blue xc:yellow +append \\) "
    "-append -bordercolor white -border 12 -alpha set -define dds:compression=none";

class Pictures : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder_ = fs::path(LUMINDRA_TEST_WORK) / ("pictures_" + std::to_string(getpid()));
        fs::create_directories(folder_ / "F");
        createDirectArchive();
        cache_ = std::make_unique<HoResourceCache>();
    }

    // The textures go while their context still exists.
    void TearDown() override {
        cache_.reset();
        RenderTest::TearDown();
    }

    // The path of `name` in the work folder, made by `convert ARGS path`.
    std::string image(const std::string& name, const std::string& args) {
        const std::string path = (folder_ / name).string();
        EXPECT_TRUE(imagetest::magick(args + " '" + path + "'")) << name;
        return path;
    }

    // The page of kPageCommand with its sub-image, registered by an atlas list.
    HoTexture* pageSubImage() {
        image("F/_S_00.dds", kPageCommand);
        testfiles::writeBytes(folder_ / "F/_S.atlas", "0 mid.dds 12 12 32 32\n");
        const std::string root = folder_.string() + "/F";
        const HoAtlasScene scenes[] = {{root, "S"}};
        readAtlases(*cache_, scenes);
        return cache_->getTexture(root + "/mid.dds", true, true);
    }

    static void rectangle(KPoint corners[4], float x0, float y0, float x1, float y1) {
        corners[0] = {x0, y0};
        corners[1] = {x1, y0};
        corners[2] = {x1, y1};
        corners[3] = {x0, y1};
    }

    // The colour of the sub-image's pixel (x, y), 0..31, before tinting.
    static Rgb quadrant(int x, int y) {
        if (y < 16) return x < 16 ? kRed : kLime;
        return x < 16 ? kBlue : kYellow;
    }

    fs::path folder_;
    std::unique_ptr<HoResourceCache> cache_;
};

TEST_F(Pictures, LoadingUploadsAndSetsSmoothEdgeClampedSampling) {
    const std::string path = image("wide.png", "-size 100x30 xc:lime");
    const struct {
        int32_t edgeClamp, wrap;
    } cases[] = {{0, K_WRAP_CLAMP}, {1, K_WRAP_CLAMP_TO_EDGE}, {2, K_WRAP_CLAMP_TO_EDGE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edgeClamp);
        // A window without a display, only to report the driver's edge clamping.
        KWindow current(nullWindowBackend());
        ASSERT_TRUE(current.create(1280, 768, 1280, 768, "pictures", 0));
        current.edgeClamp = c.edgeClamp;
        HoTexture* wide = cache_->getTexture(path, false, false);
        ASSERT_TRUE(wide->load());
        const KTexture& loaded = *wide->texture;
        EXPECT_NE(loaded.textureId, -1);
        EXPECT_EQ(loaded.allocatedWidth, 128.0f);
        EXPECT_EQ(loaded.allocatedHeight, 128.0f);
        EXPECT_EQ(textureSize(wide).width, 100.0f);
        EXPECT_EQ(textureSize(wide).height, 30.0f);
        EXPECT_EQ(loaded.filter, K_FILTER_LINEAR);
        EXPECT_EQ(loaded.wrap, c.wrap);
        EXPECT_TRUE(loaded.filterDirty && loaded.wrapDirty);
    }
    HoTexture* wide = cache_->findTexture(path);
    drawTextureStretched(batch, wide, 0, 0, 100, 30, 1);
    batch.flush();
    readBack();
    EXPECT_TRUE(pixelIs(50, 15, kLime));
    EXPECT_TRUE(pixelIs(50, 40, kBlack));
    EXPECT_FALSE(wide->texture->filterDirty || wide->texture->wrapDirty);

    const auto name = GLuint(wide->texture->textureId);
    ASSERT_TRUE(glIsTexture(name));
    wide->unload();
    EXPECT_EQ(wide->texture, nullptr);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_STREQ(wide->name, path.c_str());
}

// At 1:1 every drawn pixel is one texel: a rectangle shifted or scaled by even
// half a texel, or divided by the image size instead of the texture's, shows.
TEST_F(Pictures, ASubImageSamplesExactlyItsRectangleOfThePage) {
    HoTexture* mid = pageSubImage();
    HoTexture* page = mid->atlasPage;
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->texture, nullptr);
    EXPECT_EQ(mid->texture, nullptr);
    EXPECT_EQ(page->texture->allocatedWidth, 64.0f);
    EXPECT_EQ(textureSize(mid).width, 32.0f);

    KPoint corners[4];
    rectangle(corners, 100, 50, 132, 82);
    drawTexture(batch, mid, K_BLEND_MODE_NORMAL, {0, 0, 32, 32}, {1, 1, 1, 1}, corners);
    const float expected[8] = {12 / 64.0f, 12 / 64.0f, 44 / 64.0f, 12 / 64.0f,
                               44 / 64.0f, 44 / 64.0f, 12 / 64.0f, 44 / 64.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(batch.textureCoordinates[i], expected[i]) << i;
    // Its lower right quarter, from the same page, joins the same draw call.
    rectangle(corners, 200, 50, 216, 66);
    drawTexture(batch, mid, K_BLEND_MODE_NORMAL, {16, 16, 32, 32}, {1, 1, 1, 1}, corners);
    batch.flush();
    EXPECT_EQ(drawCallCount(), 1);
    readBack();
    for (int y = -1; y <= 32; ++y) {
        for (int x = -1; x <= 32; ++x) {
            const bool inside = x >= 0 && x < 32 && y >= 0 && y < 32;
            ASSERT_TRUE(pixelIs(100 + x, 50 + y, inside ? quadrant(x, y) : kBlack));
        }
    }
    EXPECT_TRUE(pixelIs(200, 50, kYellow));
    EXPECT_TRUE(pixelIs(215, 65, kYellow));
    EXPECT_TRUE(pixelIs(216, 66, kBlack));
}

TEST_F(Pictures, ColourComponentsAreClampedIntoTheTint) {
    HoTexture* mid = pageSubImage();
    KPoint corners[4];
    rectangle(corners, 0, 0, 32, 32);
    drawTexture(batch, mid, K_BLEND_MODE_NORMAL, {0, 0, 32, 32}, {2.0f, 0.5f, -1.0f, 3.0f},
                corners);
    const KTexture& bound = *mid->atlasPage->texture;
    EXPECT_TRUE(bound.tintEnabled);
    const float clamped[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bound.tint[i], clamped[i]) << i;
        EXPECT_EQ(batch.colours[i], clamped[i]) << i;
    }
    batch.flush();
    readBack();
    EXPECT_TRUE(pixelIs(8, 8, kRed));
    EXPECT_TRUE(pixelIs(24, 24, {255, 128, 0}));
}

TEST_F(Pictures, StretchedDrawingCoversTheRectangleWithTheWholePicture) {
    HoTexture* mid = pageSubImage();
    const struct {
        float alpha;
        int full;  // a full channel after blending over black
    } cases[] = {{1.0f, 255}, {0.5f, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        clearScreen(0, 0, 0, 1);
        drawTextureStretched(batch, mid, 320, 160, 960, 480, c.alpha);
        batch.flush();
        readBack();
        EXPECT_TRUE(pixelIs(480, 240, {c.full, 0, 0}));
        EXPECT_TRUE(pixelIs(800, 240, {0, c.full, 0}));
        EXPECT_TRUE(pixelIs(480, 400, {0, 0, c.full}));
        EXPECT_TRUE(pixelIs(800, 400, {c.full, c.full, 0}));
        EXPECT_TRUE(pixelIs(319, 240, kBlack));
        EXPECT_TRUE(pixelIs(960, 240, kBlack));
        EXPECT_TRUE(pixelIs(480, 480, kBlack));
    }
}

// Drawing a picture that has no GL texture ends the pending batch and adds nothing:
// a texture that failed to load, and one whose GL name is gone (which would
// otherwise be drawn as an untextured white quad).
TEST_F(Pictures, PicturesWithoutAGLTextureDrawNothing) {
    HoTexture* lime = cache_->getTexture(image("lime.png", "-size 8x8 xc:lime"), true, true);
    testfiles::writeBytes(folder_ / "garbage.png", "not a picture");
    HoTexture* garbage = cache_->getTexture((folder_ / "garbage.png").string(), true, true);
    HoTexture* missing = cache_->getTexture((folder_ / "missing.png").string(), true, true);
    HoTexture* released = cache_->getTexture(image("red.png", "-size 8x8 xc:red"), true, true);
    ASSERT_NE(released->texture, nullptr);
    released->texture->release();
    EXPECT_EQ(garbage->texture, nullptr);
    EXPECT_EQ(missing->texture, nullptr);

    KPoint corners[4];
    rectangle(corners, 0, 0, 100, 100);
    for (HoTexture* nothing : {garbage, missing, released}) {
        SCOPED_TRACE(nothing->name);
        resetDrawCallCount();
        drawTexture(batch, lime, K_BLEND_MODE_NORMAL, {0, 0, 8, 8}, {1, 1, 1, 1}, corners);
        drawTexture(batch, nothing, K_BLEND_MODE_NORMAL, {0, 0, 8, 8}, {1, 1, 1, 1}, corners);
        EXPECT_EQ(drawCallCount(), 1);
        EXPECT_FALSE(batch.begun);
        drawTextureStretched(batch, nothing, 200, 0, 300, 100, 1);
        batch.flush();
        EXPECT_EQ(drawCallCount(), 1);
    }
    readBack();
    EXPECT_TRUE(pixelIs(50, 50, kLime));
    EXPECT_TRUE(pixelIs(250, 50, kBlack));
}

}  // namespace
