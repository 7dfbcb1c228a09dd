// Fills, clip rectangles, views and the flip height, on a plain, a letter-boxed and a cropped
// screen.
#include "render/render_test_support.h"

namespace {

using namespace rendertest;

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// The corners (-2000, -2000) and (4000, 4000) lie far outside the 1280×768 logical screen, so
// under any view or clip this fill reaches every pixel that clipping leaves open.
void fillEverything(float r, float g, float b) { fillRect(-2000, -2000, 4000, 4000, r, g, b); }

using PlainScreen = RenderTest;

// 800×600 window, game area 800×480 with 60-pixel bars above and below.
class LetterboxedScreen : public RenderTest {
protected:
    // 800/1280 and 480/768 both give a scale of 0.625, and (600 − 480) / 2 leaves the 60-pixel
    // bars.
    KScreenGeometry geometry() const override { return scaledGeometry(800, 600, 0, 60, 800, 480); }
};

// 800×600 window, game area 1000×600 overhanging 100 pixels left and right.
class CroppedScreen : public RenderTest {
protected:
    // 1000/1280 and 600/768 both give a scale of 0.78125; the game area starts at x −100, so 100
    // logical-scaled pixels fall off each side.
    KScreenGeometry geometry() const override {
        return scaledGeometry(800, 600, -100, 0, 1000, 600);
    }
};

// fillRect takes two corners and leaves out the far edges: (100, 50)–(300, 150) covers columns
// 100..299 and rows 50..149.
TEST_F(PlainScreen, FillRectCoversItsRectangle) {
    fillRect(100, 50, 300, 150, 0, 0, 1);
    readBack();
    EXPECT_TRUE(pixelIs(100, 50, kBlue));
    EXPECT_TRUE(pixelIs(299, 149, kBlue));
    EXPECT_TRUE(pixelIs(99, 50, kBlack));
    EXPECT_TRUE(pixelIs(100, 49, kBlack));
    EXPECT_TRUE(pixelIs(300, 100, kBlack));
    EXPECT_TRUE(pixelIs(200, 150, kBlack));
}

// Whatever blend function and colour a batch left behind, a fill is opaque.
TEST_F(PlainScreen, FillRectIsOpaqueAfterBlendedDrawing) {
    // A half-transparent texture tinted to half alpha and drawn additively leaves that blend state
    // set; the later fill at (100, 50) must still show its exact colour.
    KTexture& t = solidTexture(argb(128, 255, 255, 255));
    t.tintEnabled = true;
    t.tint[3] = 0.5f;
    fillRect(0, 0, 200, 100, 0, 0, 1);
    drawImage(t, K_BLEND_MODE_ADDITIVE, 0, 0, 200, 100);
    fillRect(50, 0, 150, 100, 0.25f, 0.5f, 0.75f);
    readBack();
    EXPECT_TRUE(pixelIs(100, 50, rgbOf(0.25f, 0.5f, 0.75f)));
}

// Half-alpha red over blue gives 0.5 × red + 0.5 × blue = (0.5, 0, 0.5) at both corners.
TEST_F(PlainScreen, FillScreenBlendsOverTheLogicalScreen) {
    fillRect(0, 0, 1280, 768, 0, 0, 1);
    fillScreen(1, 0, 0, 0.5f);
    readBack();
    EXPECT_TRUE(pixelIs(0, 0, rgbOf(0.5f, 0, 0.5f)));
    EXPECT_TRUE(pixelIs(1279, 767, rgbOf(0.5f, 0, 0.5f)));
}

// An alpha of zero or below is expected to issue no draw call, so the blue fill stays.
TEST_F(PlainScreen, FillScreenWithoutAlphaDrawsNothing) {
    fillRect(0, 0, 1280, 768, 0, 0, 1);
    resetDrawCallCount();
    fillScreen(1, 0, 0, 0);
    fillScreen(1, 0, 0, -1);
    EXPECT_EQ(drawCallCount(), 0);
    readBack();
    EXPECT_TRUE(pixelIs(640, 384, kBlue));
}

// The clip (−50, −40)–(100, 60) is clamped to columns 0..99 and rows 0..59, and (1200, 700)–(1500,
// 900) to the screen's lower-right corner from (1200, 700).
TEST_F(PlainScreen, ClipRectIsClampedToTheScreen) {
    setClipRect(true, -50, -40, 100, 60);
    EXPECT_TRUE(window.scissorDirty);
    fillEverything(1, 0, 0);
    setClipRect(true, 1200, 700, 1500, 900);
    fillEverything(0, 0, 1);
    readBack();
    EXPECT_TRUE(pixelIs(0, 0, kRed));
    EXPECT_TRUE(pixelIs(99, 59, kRed));
    EXPECT_TRUE(pixelIs(100, 30, kBlack));
    EXPECT_TRUE(pixelIs(30, 60, kBlack));
    EXPECT_TRUE(pixelIs(1200, 700, kBlue));
    EXPECT_TRUE(pixelIs(1279, 767, kBlue));
    EXPECT_TRUE(pixelIs(1199, 767, kBlack));
}

// Ending the clip is expected to clear scissorDirty and let the fill reach the middle again.
TEST_F(PlainScreen, EndingTheClipRestoresTheWholeScreen) {
    setClipRect(true, 0, 0, 10, 10);
    setClipRect(false, 0, 0, 0, 0);
    EXPECT_FALSE(window.scissorDirty);
    fillEverything(0, 1, 0);
    readBack();
    EXPECT_TRUE(pixelIs(640, 384, kGreen));
}

// A view that clears uses window.clearColor (blue here) over the whole screen despite the 10×10
// clip, and leaves the scissor no longer dirty.
TEST_F(PlainScreen, ViewClearsAndRestoresADirtyScissor) {
    setClipRect(true, 0, 0, 10, 10);
    window.clearColor[2] = 1;
    setView(&window, 0, 0, 0, 0, 0, 1, 1, true);
    EXPECT_FALSE(window.scissorDirty);
    readBack();
    EXPECT_TRUE(pixelIs(640, 384, kBlue));
}

// A move of (100, 50) puts the 10-pixel square at 100..109, 50..59; doubling about (640, 384)
// turns 630..650 into 620..659 and 374..394 into 364..403; a 90-degree turn carries (740, 384),
// 100 right of the middle, to (640, 284), 100 above it.
TEST_F(PlainScreen, ViewMovesScalesAndRotates) {
    setView(&window, 100, 50, 0, 0, 0, 1, 1, false);
    fillRect(0, 0, 10, 10, 1, 0, 0);
    setView(&window, 0, 0, 0, 0, 0, 2, 2, false);
    fillRect(630, 374, 650, 394, 0, 1, 0);  // 20 pixels about the middle, doubled
    setView(&window, 0, 0, 0, 0, 90, 1, 1, false);
    fillRect(735, 379, 745, 389, 0, 0, 1);  // right of the middle, turned above it
    readBack();
    EXPECT_TRUE(pixelIs(100, 50, kRed));
    EXPECT_TRUE(pixelIs(109, 59, kRed));
    EXPECT_TRUE(pixelIs(99, 55, kBlack));
    EXPECT_TRUE(pixelIs(621, 365, kGreen));
    EXPECT_TRUE(pixelIs(658, 402, kGreen));
    EXPECT_TRUE(pixelIs(619, 384, kBlack));
    EXPECT_TRUE(pixelIs(640, 284, kBlue));
    EXPECT_TRUE(pixelIs(740, 384, kBlack));
}

// At 0.625 the logical (0, 0)–(640, 384) lands on window columns 0..399 and rows 60..299, and the
// full fill stops at rows 60..539.
TEST_F(LetterboxedScreen, DrawingLandsInTheGameAreaBetweenTheBars) {
    fillEverything(1, 0, 0);
    fillRect(0, 0, 640, 384, 0, 1, 0);
    readBack();
    EXPECT_TRUE(pixelIs(400, 59, kBlack));
    EXPECT_TRUE(pixelIs(400, 60, kRed));
    EXPECT_TRUE(pixelIs(400, 539, kRed));
    EXPECT_TRUE(pixelIs(400, 540, kBlack));
    EXPECT_TRUE(pixelIs(0, 60, kGreen));
    EXPECT_TRUE(pixelIs(399, 299, kGreen));
    EXPECT_TRUE(pixelIs(400, 299, kRed));
    EXPECT_TRUE(pixelIs(399, 300, kRed));
}

// Drawing never reaches the bars (the viewport is the game area), but clearing
// does: a clear shows the scissor box itself.
TEST_F(LetterboxedScreen, ClipRectIsClampedAndMappedIntoTheGameArea) {
    // The clip is clamped to (640, 384)–(1280, 768), then mapped to window columns 400..799 and
    // rows 300..539; row 540 is the lower bar.
    setClipRect(true, 640, 384, 5000, 5000);
    clearScreen(1, 0, 0, 1);
    readBack();
    EXPECT_TRUE(pixelIs(400, 300, kRed));
    EXPECT_TRUE(pixelIs(799, 539, kRed));
    EXPECT_TRUE(pixelIs(399, 300, kBlack));
    EXPECT_TRUE(pixelIs(400, 299, kBlack));
    EXPECT_TRUE(pixelIs(600, 540, kBlack));
}

// With letterboxing, ending the clip puts the scissor back on the game area, so the clear stays
// out of both bars.
TEST_F(LetterboxedScreen, EndingTheClipKeepsClearsInTheGameArea) {
    setClipRect(true, 0, 0, 10, 10);
    setClipRect(false, 0, 0, 0, 0);
    EXPECT_FALSE(window.scissorDirty);
    clearScreen(0, 1, 0, 1);
    readBack();
    EXPECT_TRUE(pixelIs(400, 300, kGreen));
    EXPECT_TRUE(pixelIs(400, 30, kBlack));
    EXPECT_TRUE(pixelIs(400, 570, kBlack));
}

TEST_F(LetterboxedScreen, ViewClearsOnlyTheGameArea) {
    setClipRect(true, 0, 0, 10, 10);
    window.clearColor[1] = 1;
    setView(&window, 0, 0, 0, 0, 0, 1, 1, true);
    readBack();
    EXPECT_TRUE(pixelIs(400, 300, kGreen));
    EXPECT_TRUE(pixelIs(400, 59, kBlack));
    EXPECT_TRUE(pixelIs(400, 540, kBlack));
}

// The frame draws its bars over the whole window with the window's height as
// the flip height.
TEST_F(LetterboxedScreen, FlipHeightTurnsWindowRowsUpsideDown) {
    // Scissor, viewport and projection are set to the whole 800×600 window; with the flip height
    // at 600, logical rows 0..60 land on window rows 0..59, the top bar.
    setScissor(false, 0, 0, 800, 600);
    setViewport(0, 0, 800, 600);
    setProjection(800, 600);
    setFlipHeight(600);
    fillRect(0, 0, 800, 60, 0, 0, 1);
    EXPECT_EQ(flipHeight(), 600.0f);
    readBack();
    EXPECT_TRUE(pixelIs(400, 0, kBlue));
    EXPECT_TRUE(pixelIs(400, 59, kBlue));
    EXPECT_TRUE(pixelIs(400, 60, kBlack));
}

// 256 × 0.78125 = 200 pixels starting at x −100, so only window columns 0..99 show red.
TEST_F(CroppedScreen, DrawingOverhangsTheWindow) {
    fillRect(0, 0, 256, 768, 1, 0, 0);  // window x -100..100
    readBack();
    EXPECT_TRUE(pixelIs(0, 300, kRed));
    EXPECT_TRUE(pixelIs(99, 599, kRed));
    EXPECT_TRUE(pixelIs(100, 300, kBlack));
}

// The clip is clamped to (0, 0)–(640, 384) before mapping: 640 × 0.78125 − 100 = 400 and 384 ×
// 0.78125 = 300.
TEST_F(CroppedScreen, ClipRectIsClampedThenMapped) {
    setClipRect(true, -10, -10, 640, 384);  // window x -100..400, rows 0..300
    fillEverything(1, 0, 0);
    readBack();
    EXPECT_TRUE(pixelIs(0, 0, kRed));
    EXPECT_TRUE(pixelIs(399, 299, kRed));
    EXPECT_TRUE(pixelIs(400, 100, kBlack));
    EXPECT_TRUE(pixelIs(100, 300, kBlack));
}

}  // namespace
