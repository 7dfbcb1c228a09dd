// Text without a window: the world's font table scan, which font a number
// means, the text an element shows, text_w and text_h, and the text box.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "game_folder_test.h"
#include "scene/element_text.h"
#include "scene/scene_update.h"
#include "scene/scene_world.h"
#include "test_files.h"

namespace {

// space: advance 4, line height 16; A: advance 10.
constexpr const char* kFont =
    "FONT 1 1 2\n"
    "32 40 0 43 15 4 16 0 0 0\n"
    "65 0 0 9 15 10 0 0 0 0\n";

std::unique_ptr<KText> testFont() {
    auto font = std::make_unique<KText>();
    const std::string text = kFont;
    EXPECT_TRUE(font->loadDescription(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    return font;
}

void setText(HoElement* e, const char* property, const char* text) {
    *e->properties.findProperty(intern(property), true) = intern(text)->asValue;
}

class FontTableScan : public GameFolderTest {
protected:
    void SetUp() override { enterGameFolder(freshTestFolder("fonts")); }

    // Font `n`: its description, and its first page unless `withPage` is false.
    void writeFont(int32_t n, bool withPage = true) {
        testfiles::writeBytes(fontDescriptionPath(n), kFont);
        if (withPage) testfiles::writeBytes(fontFirstPagePath(n), "not decoded without a window");
    }
};

}  // namespace

TEST_F(FontTableScan, LoadsNumberedFontsUpToTheFirstGap) {
    struct Case {
        std::vector<int32_t> fonts;
        int32_t missingPage;  // a font with a description but no page, -1 none
        std::vector<int32_t> loaded;
        size_t size;
    };
    const Case cases[] = {
        {{1, 2, 3}, -1, {1, 2, 3}, 4},  // no font 0: the scan goes on with font 1
        {{1, 3}, -1, {1}, 2},           // a gap at 2 ends it
        {{0, 1}, -1, {0, 1}, 2},
        {{0, 2}, -1, {0}, 1},
        {{0, 2}, 1, {0}, 1},            // a font needs its first page
        {{}, -1, {}, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("data");
        std::filesystem::create_directories("data/_interface/fonts");
        for (int32_t n : c.fonts) writeFont(n);
        if (c.missingPage >= 0) writeFont(c.missingPage, false);
        HoFontTable table;
        table.load(HoResourceCache());
        EXPECT_EQ(table.size(), c.size);
        for (int32_t n : c.loaded) {
            ASSERT_NE(table.entry(n), nullptr) << n;
            EXPECT_EQ(table.entry(n)->getHeightPix(), 16);
        }
    }
}

TEST(FontTable, MapsFontNumbers) {
    HoFontTable table;
    EXPECT_EQ(table.font(0), nullptr);
    table.set(1, testFont());
    table.set(2, testFont());
    EXPECT_EQ(table.font(0), table.entry(1));  // 0 means font 1 while entry 0 is empty
    EXPECT_EQ(table.font(-1), nullptr);
    EXPECT_EQ(table.font(3), nullptr);
    table.set(0, testFont());
    EXPECT_EQ(table.font(0), table.entry(0));
    table.set(1, nullptr);
    EXPECT_EQ(table.font(1), nullptr);
}

class ElementText : public testing::Test {
protected:
    void SetUp() override {
        w.world.fonts().set(1, testFont());
        hall = w.topScene("hall");
        e = w.world.createElement(hall, nullptr, intern("label"));
        e->fontIndex = 1;
        hall->updateOrder.push_back(e);
    }
    void update() { stepScene(hall, false); }

    SceneWorld w;
    HoScene* hall = nullptr;
    HoElement* e = nullptr;
};

TEST_F(ElementText, ShowsItsTextOrNone) {
    std::string text;
    EXPECT_FALSE(elementText(w.world, *e, &text));
    setText(e, "text", "");
    EXPECT_FALSE(elementText(w.world, *e, &text));
    // A key without a localized text adds nothing.
    setText(e, "text_key", "no_such_key");
    EXPECT_FALSE(elementText(w.world, *e, &text));
    setText(e, "text", "AA A");
    EXPECT_TRUE(elementText(w.world, *e, &text));
    EXPECT_EQ(text, "AA A");
}

// The localized text of the key comes first, then the element's own text.
TEST_F(ElementText, PutsTheLocalizedTextBeforeItsOwn) {
    struct Texts : HoScriptHost {
        const std::string* localText(HoSymbol* key) override {
            static const std::string hello = "Hello ", empty;
            if (key == intern("greeting")) return &hello;
            return key == intern("blank") ? &empty : nullptr;
        }
    } texts;
    HoScriptHost* const saved = w.world.runtime()->host;
    w.world.runtime()->host = &texts;
    struct Case {
        const char *key, *text;
        bool shown;
        const char* expected;
    };
    const Case cases[] = {
        {"greeting", "AA", true, "Hello AA"},
        {"greeting", "", true, "Hello "},
        {"blank", "", false, ""},  // an empty localized text counts as none
        {"blank", "AA", true, "AA"},
    };
    std::string text;
    for (const Case& c : cases) {
        setText(e, "text_key", c.key);
        setText(e, "text", c.text);
        EXPECT_EQ(elementText(w.world, *e, &text), c.shown) << c.key << " " << c.text;
        EXPECT_EQ(text, c.expected);
    }
    w.world.runtime()->host = saved;
}

TEST_F(ElementText, MeasuresItsTextInItsBox) {
    setText(e, "text", "AAA AA");
    e->width = 40;
    e->height = 10;
    update();
    EXPECT_FLOAT_EQ(numberOr(e->textW, -1), 30);  // "AAA" / "AA"
    EXPECT_FLOAT_EQ(numberOr(e->textH, -1), 32);
    e->width = 0;  // no box: one line per paragraph
    update();
    EXPECT_FLOAT_EQ(numberOr(e->textW, -1), 54);
    EXPECT_FLOAT_EQ(numberOr(e->textH, -1), 16);
    e->fontIndex = 5;  // no such font
    update();
    EXPECT_FLOAT_EQ(numberOr(e->textW, -1), 0);
    EXPECT_FLOAT_EQ(numberOr(e->textH, -1), 0);
}

TEST_F(ElementText, PlacesItsBoxByTheAlignments) {
    e->absX = numberValue(500);
    e->absY = numberValue(300);
    e->absW = numberValue(100);
    e->absH = numberValue(40);
    e->textW = numberValue(30);
    e->textH = numberValue(16);
    *e->properties.findProperty(intern("text_offset_x"), true) = numberValue(7);
    struct Case {
        float h, v;
        HoTextBox box;
    };
    const Case cases[] = {
        {1, 1, {457, 557, 280, K_ALIGN_LEFT}},     // the element's box from its top-left
        {2, 2, {492, 522, 292, K_ALIGN_CENTRE}},   // centred on the position
        {0, 3, {457, 557, 304, K_ALIGN_RIGHT}},    // bottom of the box; h 0 aligns right
        {3, 0, {457, 557, 300, K_ALIGN_RIGHT}},
    };
    for (const Case& c : cases) {
        e->hAlign = numberValue(c.h);
        e->vAlign = numberValue(c.v);
        const HoTextBox box = elementTextBox(*e);
        EXPECT_FLOAT_EQ(box.left, c.box.left) << c.h << " " << c.v;
        EXPECT_FLOAT_EQ(box.right, c.box.right);
        EXPECT_FLOAT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.align, c.box.align);
    }
}
