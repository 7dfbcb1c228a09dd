// KTexture: defaults and the live list, texture sizes, in-place and padded uploads, DXT5, decoding.
#include <filesystem>
#include <string>

#include "engine/ksystem.h"
#include "engine/resource_archive.h"
#include "render/render_test_support.h"
#include "test_files.h"

namespace {

using namespace rendertest;

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// One DXT5 block of 4×4 opaque pixels of one RGB565 colour.
std::string solidBlock(uint16_t rgb565) {
    // DXT5 block layout: bytes 0–1 are the two alpha endpoints, 2–7 the 3-bit alpha indices, 8–11
    // the two RGB565 colour endpoints stored low byte first, and 12–15 the 2-bit colour indices.
    // The zeros left in the index bytes make every pixel use the first endpoint of each pair.
    std::string block(16, '\0');
    // Alpha index 0 selects alpha endpoint 0, so with both endpoints at 255 every pixel of the
    // block is fully opaque.
    block[0] = block[1] = char(255);  // both alpha ends opaque, every index 0
    // Both colour endpoints get the same RGB565 value, low byte first, so the block shows one
    // colour whatever index a pixel used.
    block[8] = block[10] = char(rgb565 & 255);
    block[9] = block[11] = char(rgb565 >> 8);
    return block;
}

// A 32-bit top-to-bottom TGA file of the given pixels (0xAARRGGBB).
std::string tgaFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    // The TGA header is 18 bytes; the fields left at zero mean no ID field, no colour map and an
    // image origin of 0, 0.
    std::string file(18, '\0');
    file[2] = 2;  // uncompressed true colour
    // Only the low bytes of the little-endian width and height fields are set, so this helper
    // suits images up to 255 pixels a side.
    file[12] = char(width);
    file[14] = char(height);
    file[16] = 32;
    // 0x28 is the top-left-origin bit (0x20) plus 8 alpha bits (0x08), so the first pixel written
    // below is the top-left one.
    file[17] = 0x28;  // top to bottom, 8 alpha bits
    for (uint32_t p : pixels) {
        // TGA stores a 32-bit pixel as B, G, R, A. Taking the bytes of 0xAARRGGBB from the low end
        // gives exactly that order.
        for (int shift : {0, 8, 16, 24}) file += char(p >> shift & 255);
    }
    return file;
}

// Fixture that draws through the batch directly, so a test picks the source rectangle in texel
// units and can show the padded area beyond the image.
class TextureDrawing : public RenderTest {
protected:
    // The source rectangle (texture pixels) of `image` onto a rectangle.
    void drawSource(KTexture& image, KSourceRect s, KSourceRect d) {
        bindTexture(batch, &image, K_BLEND_MODE_NORMAL);
        // Corners run from the top left around the quad, and the destination corners follow the
        // same order, so corner i of the source lands on corner i of the destination.
        const KPoint source[4] = {{s.x0 + 0.5f, s.y0 + 0.5f},
                                  {s.x1 + 0.5f, s.y0 + 0.5f},
                                  {s.x1 + 0.5f, s.y1 + 0.5f},
                                  {s.x0 + 0.5f, s.y1 + 0.5f}};
        const KPoint destination[4] = {{d.x0, d.y0}, {d.x1, d.y0}, {d.x1, d.y1}, {d.x0, d.y1}};
        batch.addQuad(source, destination);
        // The quad is flushed at once, so a readBack right after the call sees it.
        batch.flush();
    }
};

// A plain test without the drawing fixture: it checks the fields of a fresh KTexture and its place
// in the list of live textures.
TEST(TextureState, DefaultsAndTheListOfLiveTextures) {
    auto texture = std::make_unique<KTexture>();
    EXPECT_EQ(texture->imageWidth, 0u);
    EXPECT_FALSE(texture->hasAlpha);
    EXPECT_TRUE(texture->uncompressed);
    EXPECT_TRUE(texture->uploadUncompressed);
    EXPECT_FALSE(texture->uploadWithAlpha);
    EXPECT_EQ(texture->filter, K_FILTER_NEAREST);
    EXPECT_EQ(texture->blendSource, K_BLEND_SRC_ALPHA);
    EXPECT_EQ(texture->blendDestination, K_BLEND_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(texture->wrap, K_WRAP_CLAMP);
    EXPECT_FALSE(texture->tintEnabled);
    EXPECT_EQ(texture->tint[3], 1.0f);
    // -1 marks a texture with no GL texture. Release returns a texture to this same value, as
    // ReleaseForgetsTheGLTexture checks.
    EXPECT_EQ(texture->textureId, -1);
    EXPECT_EQ(texture->internalFormat, -1);
    // The allocated width starts at 1, not 0, and release resets it to 1 again.
    EXPECT_EQ(texture->allocatedWidth, 1.0f);
    EXPECT_TRUE(texture->filterDirty && texture->wrapDirty);

    // Walks the list from firstTexture through nextTexture and matches by address only.
    const auto listed = [](const KTexture* wanted) {
        for (KTexture* t = firstTexture(); t; t = t->nextTexture) {
            if (t == wanted) return true;
        }
        return false;
    };
    auto second = std::make_unique<KTexture>();
    // The address is kept so the list can be searched for it after the object is destroyed; it is
    // only compared, never dereferenced.
    const KTexture* first = texture.get();
    EXPECT_TRUE(listed(first) && listed(second.get()));
    // Destroying the first texture must unlink it while the second stays reachable, so the list is
    // not cut at the removed node.
    texture.reset();
    EXPECT_FALSE(listed(first));
    EXPECT_TRUE(listed(second.get()));
}

TEST_F(TextureDrawing, DriverOffersCompressedTexturesAndEdgeClamp) {
    EXPECT_TRUE(driver.compressedTextures);
    EXPECT_TRUE(driver.hasExtensionString);
    EXPECT_GE(driver.version, 1.2f);
    EXPECT_EQ(driver.edgeClamp, 2);
    EXPECT_GT(driver.maxTextureSize, 0);
    EXPECT_FALSE(driver.renderer.empty());
}

TEST_F(TextureDrawing, AutomaticSizeIsThePowerOfTwoOfTheLargerSide) {
    // Each case gives the image size and the expected side of the square texture: the next power
    // of two at or above the larger side, and at least 4 here. For example, 100×30 gives 128×128
    // and 1025×1 gives 2048×2048.
    struct Case {
        uint32_t width, height, side;
    } const cases[] = {{4, 4, 4},      {3, 3, 4},         {1, 1, 4},      {5, 3, 8},
                       {100, 30, 128}, {1000, 600, 1024}, {1025, 1, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // width keeps the image's own size, while the allocated sizes hold the texture's.
        KTexture& t = solidTexture(argb(255, 1, 2, 3), c.width, c.height);
        EXPECT_EQ(t.allocatedWidth, float(c.side));
        EXPECT_EQ(t.allocatedHeight, float(c.side));
        EXPECT_EQ(t.internalFormat, K_FORMAT_RGBA);
        EXPECT_EQ(t.width, float(c.width));
    }
}

TEST_F(TextureDrawing, ImageBeyondTheAdapterLimitIsRefusedWithALogLine) {
    // Lowering the recorded limit to 64 makes this image too large: its larger side, 100, rounds
    // up to 128.
    window.driver.maxTextureSize = 64;
    const std::vector<uint32_t> pixels(100 * 30, argb(255, 255, 0, 0));
    KTexture t;
    KSystem::clearLogCapture();
    // A first and last argument of 0 let upload choose the texture size. On refusal no GL texture
    // is made, so textureId stays -1.
    EXPECT_FALSE(t.upload(0, pixels.data(), 100, 30, 0));
    EXPECT_EQ(t.textureId, -1);
    EXPECT_NE(KSystem::logCapture().find("Texture: a 100x30 image needs a 128x128 texture, larger "
                                         "than the 64x64 the display adapter supports"),
              std::string::npos)
        << KSystem::logCapture();
    // 64×30 rounds up to 64, exactly the limit, so the limit counts as allowed.
    EXPECT_TRUE(t.upload(0, pixels.data(), 64, 30, 0));
}

TEST_F(TextureDrawing, GivenSizesAreKept) {
    const std::vector<uint32_t> pixels(15, argb(255, 255, 0, 0));
    KTexture t;
    // An explicit texture width of 16 and height of 8 are used as given for the 5×3 image, instead
    // of the automatic 8×8.
    EXPECT_TRUE(t.upload(16, pixels.data(), 5, 3, 8));
    EXPECT_EQ(t.allocatedWidth, 16.0f);
    EXPECT_EQ(t.allocatedHeight, 8.0f);
    // With only the width given, the height is chosen automatically: 8 here.
    EXPECT_TRUE(t.upload(8, pixels.data(), 5, 3, 0));
    EXPECT_EQ(t.allocatedHeight, 8.0f);
}

TEST_F(TextureDrawing, FourByFourImageFillsItsTexture) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; y++) {
        // Each texel gets its own red and green level from its column and row, so a misplaced
        // texel shows.
        for (int x = 0; x < 4; x++) pixels.push_back(argb(255, x * 80, y * 80, 200));
    }
    KTexture& t = texture(4, 4, pixels);
    EXPECT_EQ(t.allocatedWidth, 4.0f);
    EXPECT_EQ(t.allocatedHeight, 4.0f);
    // 160 / 4 makes each texel 40 pixels wide, so sampling at x*40+20 hits the middle of a texel,
    // away from its edges.
    drawImage(t, K_BLEND_MODE_NORMAL, 0, 0, 160, 160);
    readBack();
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++)
            EXPECT_TRUE(pixelIs(x * 40 + 20, y * 40 + 20, {x * 80, y * 80, 200}));
    }
}

// The 5×3 image sits in an 8×8 texture: the three columns to its right and the
// row below it are transparent, although an earlier padded upload left white
// pixels in the scratch memory there.
TEST_F(TextureDrawing, FiveByThreeImageIsPaddedWithClearedPixels) {
    // This padded upload leaves white in the scratch memory of its 8×8 texture; the next padded
    // upload must not carry those pixels into its own padding.
    solidTexture(argb(255, 255, 255, 255), 7, 7);
    KTexture& t = solidTexture(argb(255, 255, 0, 0), 5, 3);
    ASSERT_EQ(t.allocatedWidth, 8.0f);
    ASSERT_EQ(t.allocatedHeight, 8.0f);
    // Green background: the cleared padding texels are transparent, so green shows where they are
    // drawn.
    fillRect(0, 0, 1280, 768, 0, 1, 0);
    // Draws the whole 8×8 texture, padding included, at 40 pixels per texel.
    drawSource(t, {0, 0, 8, 8}, {0, 0, 320, 320});
    readBack();
    for (int x = 0; x < 8; x++) {
        for (int y = 0; y < 4; y++) {
            SCOPED_TRACE(testing::Message() << "texel " << x << ", " << y);
            EXPECT_TRUE(pixelIs(x * 40 + 20, y * 40 + 20, x < 5 && y < 3 ? kRed : kGreen));
        }
    }
}

TEST_F(TextureDrawing, SameSizeUploadKeepsTheNameAndReplacesThePixels) {
    KTexture& t = solidTexture(argb(255, 255, 0, 0), 4, 4);
    const int64_t name = t.textureId;
    const std::vector<uint32_t> blue(16, argb(255, 0, 0, 255));
    // Same 4×4 size: the pixels are replaced in the existing GL texture, so its name stays.
    EXPECT_TRUE(t.uploadPixels(blue.data(), 4, 4, false));
    EXPECT_EQ(t.textureId, name);
    drawImage(t, K_BLEND_MODE_NORMAL, 0, 0, 100, 100);
    readBack();
    EXPECT_TRUE(pixelIs(50, 50, kBlue));

    const std::vector<uint32_t> green(64, argb(255, 0, 255, 0));
    // A larger size gets new storage; the test expects a new name and an 8×8 allocation.
    EXPECT_TRUE(t.uploadPixels(green.data(), 8, 8, false));
    EXPECT_NE(t.textureId, name);
    EXPECT_EQ(t.allocatedWidth, 8.0f);
    drawImage(t, K_BLEND_MODE_NORMAL, 0, 0, 100, 100);
    readBack();
    EXPECT_TRUE(pixelIs(50, 50, kGreen));
}

TEST_F(TextureDrawing, Dxt5BlocksAreUploadedCompressed) {
    const std::string block = solidBlock(0xF800);
    KTexture t;
    // With uploadUncompressed off, upload takes the bytes as DXT5 blocks instead of ARGB pixels;
    // one 16-byte block covers the 4×4 image.
    t.uploadUncompressed = false;
    ASSERT_TRUE(t.upload(0, block.data(), 4, 4, 0));
    EXPECT_EQ(t.internalFormat, K_FORMAT_DXT5);
    EXPECT_EQ(t.allocatedWidth, 4.0f);
    // A 4×4 DXT5 image gets a 4×4 texture, so no padding block is involved.
    drawSource(t, {0, 0, 4, 4}, {0, 0, 100, 100});
    readBack();
    EXPECT_TRUE(pixelIs(50, 50, kRed));
}

// An 8×4 DXT5 image (a red and a blue block) gets an 8×8 texture whose lower
// block row is cleared; replacing it keeps the name.
TEST_F(TextureDrawing, Dxt5ImageIsPaddedWithAClearedBlockRow) {
    // The blocks lie left to right: the first covers texels 0–3 and the second texels 4–7 of the
    // single block row.
    const std::string blocks = solidBlock(0xF800) + solidBlock(0x001F);
    KTexture t;
    t.uploadUncompressed = false;
    // 8×4 gets a height of 8, so one block row of padding is added below the image.
    ASSERT_TRUE(t.upload(0, blocks.data(), 8, 4, 0));
    EXPECT_EQ(t.allocatedHeight, 8.0f);
    fillRect(0, 0, 1280, 768, 0, 1, 0);
    drawSource(t, {0, 0, 8, 8}, {0, 0, 160, 160});
    readBack();
    EXPECT_TRUE(pixelIs(40, 40, kRed));
    EXPECT_TRUE(pixelIs(120, 40, kBlue));
    EXPECT_TRUE(pixelIs(40, 120, kGreen));
    EXPECT_TRUE(pixelIs(120, 120, kGreen));

    const int64_t name = t.textureId;
    const std::string swapped = solidBlock(0x001F) + solidBlock(0xF800);
    // The same size again: the blocks are replaced in place, and the GL texture name is kept.
    ASSERT_TRUE(t.upload(0, swapped.data(), 8, 4, 0));
    EXPECT_EQ(t.textureId, name);
    drawSource(t, {0, 0, 8, 8}, {0, 0, 160, 160});
    readBack();
    EXPECT_TRUE(pixelIs(40, 40, kBlue));
    EXPECT_TRUE(pixelIs(120, 40, kRed));
}

TEST_F(TextureDrawing, DecodeUploadsTheImageOfItsExtension) {
    const std::vector<uint32_t> pixels = {argb(255, 255, 0, 0), argb(255, 0, 255, 0),
                                          argb(255, 0, 0, 255), argb(0, 255, 255, 255)};
    const std::string file = tgaFile(2, 2, pixels);
    KTexture t;
    // The upper-case ".TGA" still selects the TGA decoder, so the extension is matched regardless
    // of case.
    ASSERT_TRUE(
        t.decode("dots.TGA", reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size())));
    EXPECT_EQ(t.imageWidth, 2u);
    EXPECT_EQ(t.height, 2.0f);
    // The file's alpha bytes make it an alpha image, and it is uploaded with alpha.
    EXPECT_TRUE(t.hasAlpha && t.uploadWithAlpha);
    EXPECT_TRUE(t.uncompressed);
    // 2×2 is padded to 4×4, like the smallest automatic size in
    // AutomaticSizeIsThePowerOfTwoOfTheLargerSide.
    EXPECT_EQ(t.allocatedWidth, 4.0f);
    drawSource(t, {0, 0, 2, 2}, {0, 0, 100, 100});
    readBack();
    EXPECT_TRUE(pixelIs(25, 25, kRed));
    EXPECT_TRUE(pixelIs(75, 25, kGreen));
    EXPECT_TRUE(pixelIs(25, 75, kBlue));
    EXPECT_TRUE(pixelIs(75, 75, kBlack));  // transparent white over black

    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    // The same TGA bytes named ".jpeg" fail, since the extension picks the decoder. A file cut to
    // 10 bytes, shorter than the 18-byte header, fails too. Neither leaves a GL texture.
    EXPECT_FALSE(t.decode("dots.jpeg", bytes, uint32_t(file.size())));
    EXPECT_EQ(t.textureId, -1);
    EXPECT_FALSE(t.decode("dots.tga", bytes, 10));
    EXPECT_EQ(t.textureId, -1);
}

TEST_F(TextureDrawing, LoadFileReadsThroughTheFileSystem) {
    const std::filesystem::path path = std::filesystem::path(LUMINDRA_TEST_WORK) / "red.tga";
    testfiles::writeBytes(path, tgaFile(1, 1, {argb(255, 255, 0, 0)}));
    // The archive must exist before loadFile, which reads the file through it.
    createDirectArchive();
    KTexture t;
    ASSERT_TRUE(t.loadFile(path.c_str()));
    EXPECT_EQ(t.imageWidth, 1u);
    drawSource(t, {0, 0, 1, 1}, {0, 0, 10, 10});
    readBack();
    EXPECT_TRUE(pixelIs(5, 5, kRed));
    EXPECT_FALSE(t.loadFile((path.string() + ".missing").c_str()));
}

TEST_F(TextureDrawing, ReleaseForgetsTheGLTexture) {
    KTexture& a = solidTexture(argb(255, 255, 0, 0));
    KTexture& b = solidTexture(argb(255, 0, 0, 255));
    drawImage(a, K_BLEND_MODE_NORMAL, 0, 0, 10, 10);  // a is bound now
    // Releasing the bound texture also clears the render cache's bound name. Otherwise a later
    // texture given the same recycled name could be taken as already bound.
    a.release();
    EXPECT_EQ(a.textureId, -1);
    EXPECT_EQ(a.internalFormat, -1);
    EXPECT_EQ(a.allocatedWidth, 1.0f);
    EXPECT_EQ(renderCache().boundTexture, -1);
    // Releasing an already released texture a second time is part of the test and must pass
    // quietly.
    a.release();

    // releaseAllTextures walks the whole live list, so b loses its GL texture too. A fresh upload
    // then makes b drawable again.
    releaseAllTextures();
    EXPECT_EQ(b.textureId, -1);
    const std::vector<uint32_t> green(16, argb(255, 0, 255, 0));
    ASSERT_TRUE(b.uploadPixels(green.data(), 4, 4, false));
    drawImage(b, K_BLEND_MODE_NORMAL, 0, 0, 100, 100);
    readBack();
    EXPECT_TRUE(pixelIs(50, 50, kGreen));
}

}  // namespace
