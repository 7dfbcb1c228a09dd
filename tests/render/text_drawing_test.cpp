// Text drawn into a real window: glyph colour and pen movement across pages
// (a page that is not loaded draws nothing but still moves the pen), the
// alignments and justification of text boxes, the visible-character limit, and
// text elements drawn by the world with their outline.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/image_test_support.h"
#include "engine/ktext.h"
#include "engine/resource_archive.h"
#include "render/render_test_support.h"
#include "scene/scene_update.h"
#include "scene/scene_world.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "test_files.h"

namespace {

using namespace rendertest;
namespace fs = std::filesystem;

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// Three pages are announced, two exist. Space: advance 4, line height 12, on
// the clear half of page 0; A: advance 10, 8×12 white on page 0; B: the same
// on page 1; C: on page 5, which is never loaded.
constexpr const char* kFont =
    "FONT 1 3 4\n"
    "32 20 0 23 11 4 12 0 0 0\n"
    "65 0 0 7 11 10 0 0 0 0\n"
    "66 0 0 7 11 10 0 1 0 0\n"
    "67 0 0 7 11 10 0 5 0 0\n";
// Page 0: white left half, clear right half; page 1: white.
constexpr const char* kPage0 =
    "\\( -size 16x16 xc:white \\) \\( -size 16x16 xc:none \\) +append -alpha set "
    "-define dds:compression=none";
constexpr const char* kPage1 = "-size 32x16 xc:white -alpha set -define dds:compression=none";

// Glyphs are 8 pixels wide every 10 pixels from the pen; (x + 3, y + 5) lies
// well inside the glyph drawn at (x, y).
class TextDrawing : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder_ = fs::path(LUMINDRA_TEST_WORK) / ("text_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        createDirectArchive();
        testfiles::writeBytes(folder_ / "font_1.font", kFont);
        ASSERT_TRUE(imagetest::magick(std::string(kPage0) + " '" +
                                      (folder_ / "_font_1_0.dds").string() + "'"));
        ASSERT_TRUE(imagetest::magick(std::string(kPage1) + " '" +
                                      (folder_ / "_font_1_1.dds").string() + "'"));
    }
    void TearDown() override {
        fonts_.clear();
        fs::remove_all(folder_);
        RenderTest::TearDown();
    }

    // A font of the fixture's files, in red; it goes before the context.
    KText& font() {
        fonts_.push_back(loadFont());
        fonts_.back()->setColor(1, 0, 0, 1);
        return *fonts_.back();
    }
    std::unique_ptr<KText> loadFont() {
        auto text = std::make_unique<KText>();
        EXPECT_TRUE(text->loadFont((folder_ / "font_1.font").c_str(),
                                   (folder_ / "_font_1_0.dds").c_str()));
        return text;
    }

    fs::path folder_;
    std::vector<std::unique_ptr<KText>> fonts_;
};

}  // namespace

TEST_F(TextDrawing, DrawsGlyphsInTheFontColourAndMovesOverUnloadedPages) {
    KText& text = font();
    EXPECT_EQ(text.pageCount(), 2);
    text.drawString("ACB", 100, 100, 0, -1);
    readBack();
    EXPECT_TRUE(pixelIs(103, 105, kRed));    // A
    EXPECT_TRUE(pixelIs(113, 105, kBlack));  // C: its page is not loaded
    EXPECT_TRUE(pixelIs(123, 105, kRed));    // B, on the second page
    EXPECT_TRUE(pixelIs(133, 105, kBlack));
}

TEST_F(TextDrawing, DrawsFromTheRightAndCentred) {
    KText& text = font();
    text.drawStringFromRight("AB", 300, 200, 0);        // B at 290, A at 280
    text.drawStringCentered("AB", 100, 200, 300, 0);    // 20 wide: from 140
    text.drawStringCenteredF("AB", 100, 200, 400, 0);
    readBack();
    for (int32_t y : {205, 305, 405}) {
        const int32_t first = y == 205 ? 283 : 143;
        EXPECT_TRUE(pixelIs(first - 6, y, kBlack)) << y;
        EXPECT_TRUE(pixelIs(first, y, kRed)) << y;
        EXPECT_TRUE(pixelIs(first + 10, y, kRed)) << y;
        EXPECT_TRUE(pixelIs(first + 17, y, kBlack)) << y;
    }
}

TEST_F(TextDrawing, AlignsTheLinesOfABox) {
    KText& text = font();
    struct Case {
        int32_t align, y, inkedX, clearX;
    };
    const Case cases[] = {
        {K_ALIGN_LEFT, 100, 103, 283},
        {K_ALIGN_RIGHT, 130, 283, 103},    // "AA" is 20 wide: from 280
        {K_ALIGN_CENTRE, 160, 193, 103},   // from 100 + (200 − 20) / 2
    };
    for (const Case& c : cases) text.drawMultiline("AA", -1, 100, 300, c.y, c.align, 0, -1);
    readBack();
    for (const Case& c : cases) {
        EXPECT_TRUE(pixelIs(c.inkedX, c.y + 5, kRed)) << c.align;
        EXPECT_TRUE(pixelIs(c.inkedX + 10, c.y + 5, kRed)) << c.align;
        EXPECT_TRUE(pixelIs(c.clearX, c.y + 5, kBlack)) << c.align;
    }
}

TEST_F(TextDrawing, JustifiesAllButTheLastLineOfAParagraph) {
    KText& text = font();
    // "A A" / "AAA A" in a box 45 wide: the first line's space takes the 21
    // pixels left over; the last line keeps its plain spacing.
    text.drawMultiline("A A AAA A", -1, 100, 145, 100, K_ALIGN_JUSTIFY, 0, -1);
    // "AA" / "AAA": a line without spaces is not spread.
    text.drawMultiline("AA AAA", -1, 100, 145, 200, K_ALIGN_JUSTIFY, 0, -1);
    readBack();
    EXPECT_TRUE(pixelIs(103, 105, kRed));
    EXPECT_TRUE(pixelIs(117, 105, kBlack));  // where the A would be without justification
    EXPECT_TRUE(pixelIs(138, 105, kRed));
    EXPECT_TRUE(pixelIs(137, 117, kRed));    // last line: A after the space at 134
    EXPECT_TRUE(pixelIs(158, 117, kBlack));
    EXPECT_TRUE(pixelIs(113, 205, kRed));
    EXPECT_TRUE(pixelIs(138, 205, kBlack));
    EXPECT_FLOAT_EQ(text.spaceExtra(), 0);
}

TEST_F(TextDrawing, ShowsOnlyTheCharactersUpToTheLimit) {
    KText& text = font();
    struct Case {
        int32_t limit, y;
        int shownFirst, shownSecond;  // glyphs of the first and second paragraph
    };
    const Case cases[] = {{0, 100, 0, 0}, {2, 200, 2, 0}, {4, 300, 3, 0}, {5, 400, 3, 1},
                          {-1, 500, 3, 2}};
    for (const Case& c : cases) text.drawMultiline("AAA\nAA", c.limit, 100, 300, c.y, 0, 0, -1);
    readBack();
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(pixelIs(103 + 10 * i, c.y + 5, i < c.shownFirst ? kRed : kBlack))
                << c.limit << " " << i;
            EXPECT_TRUE(pixelIs(103 + 10 * i, c.y + 17, i < c.shownSecond ? kRed : kBlack))
                << c.limit << " " << i;
        }
    }
}

TEST_F(TextDrawing, SurvivesGlyphsOutsideTheirPage) {
    const std::string damaged =
        "FONT 1 1 2\n65 -30000 -30000 30000 30000 10 12 0 0 0\n66 500 500 400 400 10 12 -3 0 0\n";
    testfiles::writeBytes(folder_ / "font_1.font", damaged);
    KText& text = font();
    text.drawString("ABAB", 100, 100, 0, -1);
    text.drawMultiline("AB BA\nAB", 3, 100, 120, 200, K_ALIGN_JUSTIFY, 0, -1);
    text.drawStringFromRight("ABAB", 600, 100, 0);
    readBack();
}

// ---- Text elements ----

class ElementTextDrawing : public TextDrawing {
protected:
    void SetUp() override {
        TextDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        w = std::make_unique<SceneWorld>();
        w->world.startup().setStage(HoStage::kPlaying);
        w->world.fonts().set(1, loadFont());
        hall = w->topScene("hall");
        // The first element is the nearest.
        label = element("label", 600, 300, 0, 0);
        back = element("back", 640, 384, 1280, 768);
        back->image.texture = w->world.resources().getTexture("data/blue.png", false, false);
        label->fontIndex = 1;
        label->textRed = 0;
        label->textBlue = 0;
        label->hAlign = label->vAlign = HoValue{HoValueType::number, 1, nullptr};
        *label->properties.findProperty(intern("text"), true) = intern("AA")->asValue;
        w->world.flow().gotoScene(hall, nullptr, 0);
        for (int i = 0; i < 60 && (w->world.flow().transition() != HoTransition::kIdle ||
                                   w->world.flow().playScene() != hall);
             ++i) {
            w->world.step();
        }
        ASSERT_EQ(w->world.flow().playScene(), hall);
        ASSERT_FLOAT_EQ(w->world.flow().sceneFade(), 1);
        HoTexture* blue = back->image.texture;
        blue->texture = new KTexture();
        const std::vector<uint32_t> pixels(16, argb(255, 0, 0, 255));
        ASSERT_TRUE(blue->texture->uploadPixels(pixels.data(), 4, 4, true));
    }
    void TearDown() override {
        w.reset();
        TextDrawing::TearDown();
    }

    HoElement* element(const char* name, float x, float y, float width, float height) {
        HoElement* e = w->world.createElement(hall, nullptr, intern(name));
        e->baseX = x;
        e->baseY = y;
        e->width = width;
        e->height = height;
        hall->updateOrder.push_back(e);
        return e;
    }

    // The first column of row y with the text's green, or -1.
    int32_t firstGreen(int32_t y) {
        for (int32_t x = 580; x < 640; ++x) {
            const Rgb p = pixel(x, y);
            if (p.g > 200 && p.b < 50) return x;
        }
        return -1;
    }

    std::unique_ptr<SceneWorld> w;
    HoScene* hall = nullptr;
    HoElement* back = nullptr;
    HoElement* label = nullptr;
};

// The column left of the first full green one is the glyph's soft edge; what
// shows through it tells whether an outline lies beneath.
TEST_F(ElementTextDrawing, DrawsTheTextOverItsOutline) {
    w->world.render();
    readBack();
    const int32_t left = firstGreen(305);
    ASSERT_GE(left, 595);
    EXPECT_TRUE(pixelIs(left + 3, 305, kGreen));
    EXPECT_GT(pixel(left - 1, 305).b, 100);  // no outline: the text flag is off

    label->textFlag = true;
    w->world.render();
    readBack();
    const Rgb black = pixel(left - 1, 305);
    EXPECT_LT(black.b, 10);
    EXPECT_LT(black.g, 100);
    EXPECT_TRUE(pixelIs(left - 3, 305, kBlue));
    EXPECT_TRUE(pixelIs(left + 3, 305, kGreen));

    // The click target's outline is half its text colour.
    w->world.pointer().state().target(HoTargetKind::kClick).element = label;
    w->world.render();
    readBack();
    const Rgb half = pixel(left - 1, 305);
    EXPECT_LT(half.b, 10);
    EXPECT_GT(half.g, black.g + 60);
    EXPECT_TRUE(pixelIs(left + 3, 305, kGreen));
}

TEST_F(ElementTextDrawing, TypesOnlyTheFirstCharacters) {
    label->charsCount = HoValue{HoValueType::number, 1, nullptr};
    w->world.render();
    readBack();
    const int32_t left = firstGreen(305);
    ASSERT_GE(left, 595);
    EXPECT_TRUE(pixelIs(left + 3, 305, kGreen));
    EXPECT_TRUE(pixelIs(left + 13, 305, kBlue));
}

// render_text draws with the first font while a scene is drawn (here from a
// Renderer function) and does nothing when run as a step's code.
TEST_F(ElementTextDrawing, RenderTextDrawsOnlyInsideTheDrawing) {
    w->world.fonts().set(0, loadFont());
    const auto errors = w->run(hall, "fun draw_it %o {\n render_text \"AA\" 300 500 11 1 0 0 1\n"
                 " render_text \"AA\" 300 600 22\n render_text \"AA\" 300 650 33 0 1 0\n}\n");
    EXPECT_TRUE(errors.empty());
    HoFunction* function = definedFunction(hall->script, intern("draw_it"));
    ASSERT_NE(function, nullptr);
    *label->properties.findProperty(intern("Renderer"), true) = function->asValue;
    HoValue argument{HoValueType::number, 1, nullptr};
    callFunction(function, &argument, 1);  // outside the drawing: nothing
    readBack();
    EXPECT_TRUE(pixelIs(303, 505, kBlack));
    w->world.render();
    readBack();
    EXPECT_TRUE(pixelIs(303, 505, kRed));     // starts at x, top at y
    EXPECT_TRUE(pixelIs(296, 505, kBlue));
    EXPECT_TRUE(pixelIs(293, 599, Rgb{255, 255, 255}));  // centred on (300, 600), white
    EXPECT_TRUE(pixelIs(303, 599, Rgb{255, 255, 255}));
    EXPECT_TRUE(pixelIs(286, 599, kBlue));
    EXPECT_TRUE(pixelIs(283, 644, kGreen));  // ends at x, bottom at y
    EXPECT_TRUE(pixelIs(293, 644, kGreen));
    EXPECT_TRUE(pixelIs(276, 644, kBlue));
    EXPECT_TRUE(pixelIs(303, 644, kBlue));
}
