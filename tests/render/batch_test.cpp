// KBatch: quad placement and sampling, draw calls per texture and mode, full batches, dropped
// quads.
#include "render/render_test_support.h"

namespace {

using namespace rendertest;

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

using BatchDrawing = RenderTest;

// The 2×2 texture's first row (red, green) lands along the quad's top and its second row (blue,
// white) along the bottom. The quad spans pixels 100..299 by 50..249, so 300 and 250 are already
// outside and must stay black like 99 and 49.
TEST_F(BatchDrawing, QuadCornersAndTextureCoordinatesMapTopDown) {
    KTexture& t = texture(2, 2,
                          {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 0, 0, 255),
                           argb(255, 255, 255, 255)});
    drawImage(t, K_BLEND_MODE_NORMAL, 100, 50, 300, 250);
    readBack();
    EXPECT_TRUE(pixelIs(101, 51, kRed));
    EXPECT_TRUE(pixelIs(298, 51, kGreen));
    EXPECT_TRUE(pixelIs(101, 248, kBlue));
    EXPECT_TRUE(pixelIs(298, 248, kWhite));
    EXPECT_TRUE(pixelIs(99, 51, kBlack));
    EXPECT_TRUE(pixelIs(101, 49, kBlack));
    EXPECT_TRUE(pixelIs(300, 248, kBlack));
    EXPECT_TRUE(pixelIs(298, 250, kBlack));
}

TEST_F(BatchDrawing, SourceRectangleSelectsTexels) {
    KTexture& t = texture(2, 2,
                          {argb(255, 255, 0, 0), argb(255, 0, 255, 0), argb(255, 0, 0, 255),
                           argb(255, 255, 255, 255)});
    bindTexture(batch, &t, K_BLEND_MODE_NORMAL);
    // The source corners lie within the texture's lower right texel, the white one. White at two
    // opposite corners of the quad shows that no neighbouring texel is sampled anywhere across it.
    const KPoint source[4] = {{1.5f, 1.5f}, {2.5f, 1.5f}, {2.5f, 2.5f}, {1.5f, 2.5f}};
    const KPoint destination[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    batch.addQuad(source, destination);
    batch.flush();
    readBack();
    EXPECT_TRUE(pixelIs(2, 2, kWhite));
    EXPECT_TRUE(pixelIs(97, 97, kWhite));
}

// Two quads are added per case. They share one draw call when the second bind keeps both texture
// and mode, and take two when either changes. Mode 9 is unknown, is treated as normal and so
// changes nothing.
TEST_F(BatchDrawing, DrawCallsFollowTextureAndModeChanges) {
    struct Case {
        const char* name;
        bool otherTexture;
        int32_t secondMode;
        int64_t drawCalls;
    } const cases[] = {
        {"same texture and mode", false, K_BLEND_MODE_NORMAL, 1},
        {"unknown mode is normal", false, 9, 1},
        {"mode changes", false, K_BLEND_MODE_ADDITIVE, 2},
        {"texture changes", true, K_BLEND_MODE_NORMAL, 2},
    };
    KTexture& red = solidTexture(argb(255, 255, 0, 0));
    KTexture& green = solidTexture(argb(255, 0, 255, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting here makes each case count only its own draw calls.
        resetDrawCallCount();
        bindTexture(batch, &red, K_BLEND_MODE_NORMAL);
        addImage(red, 0, 0, 100, 100);
        KTexture& second = c.otherTexture ? green : red;
        bindTexture(batch, &second, c.secondMode);
        addImage(second, 200, 0, 300, 100);
        batch.flush();
        EXPECT_EQ(drawCallCount(), c.drawCalls);
        readBack();
        EXPECT_TRUE(pixelIs(50, 50, kRed));
        EXPECT_TRUE(pixelIs(250, 50, c.otherTexture ? kGreen : kRed));
        // Unbinding ends the batch, so the next case's first bind starts from no bound texture.
        bindTexture(batch, nullptr, K_BLEND_MODE_NORMAL);
    }
}

// 1536 quads fill a batch without drawing. The 1537th flushes them as one call and starts a new
// batch holding its own 4 vertices, which shows that count is in vertices.
TEST_F(BatchDrawing, QuadAfterAFullBatchStartsASecondDrawCall) {
    KTexture& t = solidTexture(argb(255, 255, 255, 255));
    bindTexture(batch, &t, K_BLEND_MODE_NORMAL);
    // Cells lie 64 to a row, 20 pixels apart, each 10×10. For example, i = 1536 gives column 0,
    // row 24, so it covers 0..10 by 480..490.
    const auto cell = [&](int i) {
        addImage(t, float(i % 64 * 20), float(i / 64 * 20), float(i % 64 * 20 + 10),
                 float(i / 64 * 20 + 10));
    };
    for (int i = 0; i < 1536; i++) cell(i);
    EXPECT_EQ(drawCallCount(), 0);
    cell(1536);
    EXPECT_EQ(drawCallCount(), 1);
    EXPECT_TRUE(batch.begun);
    EXPECT_EQ(batch.count, 4);
    batch.flush();
    EXPECT_EQ(drawCallCount(), 2);
    readBack();
    EXPECT_TRUE(pixelIs(5, 5, kWhite));
    EXPECT_TRUE(pixelIs(1535 % 64 * 20 + 5, 1535 / 64 * 20 + 5, kWhite));
    EXPECT_TRUE(pixelIs(1536 % 64 * 20 + 5, 1536 / 64 * 20 + 5, kWhite));
    // Cell 1537 (column 1, row 24, probed at 25, 485) was never added and must be black.
    EXPECT_TRUE(pixelIs(1537 % 64 * 20 + 5, 1537 / 64 * 20 + 5, kBlack));
}

// A quad added while no texture is bound is discarded, whether no texture was ever bound or
// nullptr was bound after one. Nothing reaches the screen and no draw call happens.
TEST_F(BatchDrawing, QuadsWithoutATextureAreDropped) {
    KTexture& t = solidTexture(argb(255, 255, 255, 255));
    addImage(t, 0, 0, 100, 100);  // never bound
    bindTexture(batch, &t, K_BLEND_MODE_NORMAL);
    bindTexture(batch, nullptr, K_BLEND_MODE_NORMAL);
    EXPECT_FALSE(batch.begun);
    addImage(t, 0, 0, 100, 100);
    batch.flush();
    EXPECT_EQ(drawCallCount(), 0);
    readBack();
    EXPECT_TRUE(pixelIs(50, 50, kBlack));
}

// A flush in between (a fill, a clip rectangle) ends the batch; binding the
// same pair again carries on drawing.
TEST_F(BatchDrawing, BindingTheSamePairAfterAFlushDrawsAgain) {
    KTexture& t = solidTexture(argb(255, 0, 0, 255));
    drawImage(t, K_BLEND_MODE_NORMAL, 0, 0, 100, 100);
    // The fill ends the image's batch, so each of the three steps makes its own draw call.
    fillRect(200, 0, 300, 100, 1, 0, 0);
    drawImage(t, K_BLEND_MODE_NORMAL, 400, 0, 500, 100);
    EXPECT_EQ(drawCallCount(), 3);
    readBack();
    EXPECT_TRUE(pixelIs(50, 50, kBlue));
    EXPECT_TRUE(pixelIs(250, 50, kRed));
    EXPECT_TRUE(pixelIs(450, 50, kBlue));
}

// The tint multiplies the white texel to (1, 0.5, 0). With the tint turned off, the second quad is
// plain white, and additive over black also gives white.
TEST_F(BatchDrawing, TintColoursEveryVertex) {
    KTexture& t = solidTexture(argb(255, 255, 255, 255));
    t.tintEnabled = true;
    const float tint[4] = {1, 0.5f, 0, 1};
    std::copy(tint, tint + 4, t.tint);
    drawImage(t, K_BLEND_MODE_NORMAL, 0, 0, 100, 100);
    t.tintEnabled = false;
    drawImage(t, K_BLEND_MODE_ADDITIVE, 200, 0, 300, 100);
    readBack();
    EXPECT_TRUE(pixelIs(50, 50, rgbOf(1, 0.5f, 0)));
    EXPECT_TRUE(pixelIs(250, 50, kWhite));
}

// An 8-texel glyph placed at 100 spans 100..108 at scale 1. Doubled about its centre 104 it spans
// 96..112, so pixels 96 and 111 are lit while 95 and 112 stay black.
TEST_F(BatchDrawing, ScaledQuadGrowsAboutItsCentre) {
    KTexture& t = solidTexture(argb(255, 255, 255, 255), 16, 16);
    bindTexture(batch, &t, K_BLEND_MODE_NORMAL);
    const KSourceRect glyph{0.5f, 0.5f, 8.5f, 8.5f};
    batch.addScaledQuad(glyph, 100, 100, 2, 1, 0, 0);       // 96..112
    // Half alpha over black gives grey 0.5 on each channel.
    batch.addScaledQuad(glyph, 300, 100, 2, 0.5f, -4, -4);  // 300..316, half alpha
    batch.addScaledQuad(glyph, 500, 100, 2, 0, 0, 0);       // invisible
    batch.addScaledQuad(glyph, 600, 100, 0, 1, 0, 0);       // no size
    // Two visible quads of 4 vertices each. The quads with alpha 0 or scale 0 add no vertices.
    EXPECT_EQ(batch.count, 8);
    batch.flush();
    readBack();
    EXPECT_TRUE(pixelIs(96, 96, kWhite));
    EXPECT_TRUE(pixelIs(111, 111, kWhite));
    EXPECT_TRUE(pixelIs(95, 100, kBlack));
    EXPECT_TRUE(pixelIs(112, 100, kBlack));
    EXPECT_TRUE(pixelIs(301, 101, rgbOf(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(pixelIs(315, 115, rgbOf(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(pixelIs(299, 100, kBlack));
}

// The tint's alpha 0.5 times the given 0.5 is 0.25. The green channel 1 × 0.25, blended normally
// over black, gives 0.25 at the centre of the 100..108 quad.
TEST_F(BatchDrawing, ScaledQuadTakesTheTintWithItsAlphaTimesTheGivenAlpha) {
    KTexture& t = solidTexture(argb(255, 255, 255, 255), 16, 16);
    t.tintEnabled = true;
    const float tint[4] = {0, 1, 0, 0.5f};
    std::copy(tint, tint + 4, t.tint);
    bindTexture(batch, &t, K_BLEND_MODE_NORMAL);
    batch.addScaledQuad({0.5f, 0.5f, 8.5f, 8.5f}, 100, 100, 1, 0.5f, 0, 0);
    batch.flush();
    readBack();
    EXPECT_TRUE(pixelIs(104, 104, rgbOf(0, 0.25f, 0)));
}

// The second image appearing shows that the same texture and mode are bound again after the reset,
// rather than taken as still bound.
TEST_F(BatchDrawing, FrameResetRebindsTheTexture) {
    KTexture& t = solidTexture(argb(255, 0, 0, 255));
    drawImage(t, K_BLEND_MODE_NORMAL, 0, 0, 100, 100);
    resetFrameState();
    drawImage(t, K_BLEND_MODE_NORMAL, 200, 0, 300, 100);
    readBack();
    EXPECT_TRUE(pixelIs(250, 50, kBlue));
}

// Destroying a texture with pending quads draws them first (one call), ends the batch and clears
// the current texture, so the batch keeps no pointer to it.
TEST_F(BatchDrawing, PendingQuadsOfADestroyedTextureAreDrawnFirst) {
    auto t = std::make_unique<KTexture>();
    const std::vector<uint32_t> red(16, argb(255, 255, 0, 0));
    ASSERT_TRUE(t->uploadPixels(red.data(), 4, 4, false));
    bindTexture(batch, t.get(), K_BLEND_MODE_NORMAL);
    addImage(*t, 0, 0, 100, 100);
    t.reset();
    EXPECT_EQ(drawCallCount(), 1);
    EXPECT_FALSE(batch.begun);
    EXPECT_EQ(batch.current.texture, nullptr);
    readBack();
    EXPECT_TRUE(pixelIs(50, 50, kRed));
}

// After freeAllBatches the capacity is 0, and the additive draw adds neither a call nor pixels.
// Once setCapacity gives the arrays back, drawing resumes and the count reaches 2.
TEST_F(BatchDrawing, FreedArraysDropQuadsUntilReallocated) {
    KTexture& t = solidTexture(argb(255, 0, 255, 0));
    drawImage(t, K_BLEND_MODE_NORMAL, 0, 0, 10, 10);  // GL uses this batch's arrays
    freeAllBatches();
    EXPECT_EQ(batch.capacity, 0);
    drawImage(t, K_BLEND_MODE_ADDITIVE, 100, 0, 200, 100);
    EXPECT_EQ(drawCallCount(), 1);
    batch.setCapacity(kWorldBatchVertices);
    drawImage(t, K_BLEND_MODE_NORMAL, 300, 0, 400, 100);
    EXPECT_EQ(drawCallCount(), 2);
    readBack();
    EXPECT_TRUE(pixelIs(150, 50, kBlack));
    EXPECT_TRUE(pixelIs(350, 50, kGreen));
}

}  // namespace
