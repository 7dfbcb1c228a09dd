// Bitmap fonts without a window: the description reader and its damaged files,
// glyph lookup, widths, multi-line measurement, and the character codec.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ktext.h"
#include "engine/resource_archive.h"
#include "test_files.h"

namespace {

// space: advance 4, line height 16; A: advance 10; B: advance 8, pre-offset 1,
// y offset 2; C: advance 6; U+3042: advance 12.
constexpr const char* kFont =
    "FONT 1 1 5\n"
    "32 40 0 43 15 4 16 0 0 0\n"
    "65 0 0 9 15 10 0 0 0 0\n"
    "66 10 0 17 15 8 0 0 1 2\n"
    "67 18 0 23 15 6 0 0 0 0\n"
    "12354 24 0 35 15 12 0 0 0 0\n";

// Views the string's bytes in place, with no copy, so the string must outlive every read of the
// span; the temporaries made from kFont last until the end of the full ASSERT expression that
// loads them.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Every test in this fixture starts from kFont, and SetUp fails the test outright if that
// description is rejected.
class Font : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font.loadDescription(bytesOf(kFont))); }

    // Puts the box's left edge at 100 and its right edge at 100 + boxWidth. The loop in
    // LaysOutMultilineBoxes measures the same texts with the box at 0, so a result depends on the
    // box width only, not on where the box sits.
    int32_t width(const char* text, int32_t boxWidth, int32_t align = K_ALIGN_LEFT) {
        return font.getMultilineWidth(text, -1, 100, 100 + boxWidth, 0, align, 0, -1);
    }
    // A lineHeight of -1 keeps the font's own 16 pixels; any other value replaces it, so two lines
    // at 20 measure 40.
    int32_t height(const char* text, int32_t boxWidth, float lineHeight = -1) {
        return font.getMultilineHeight(text, -1, 100, 100 + boxWidth, 0, K_ALIGN_LEFT, 0,
                                       lineHeight);
    }

    KText font;
};

}  // namespace

// The record fields used here are the code, left, right, advance, pre-offset and y offset; B's
// record "66 10 0 17 15 8 0 0 1 2" gives left 10, right 17, advance 8, pre-offset 1 and y offset
// 2.
TEST_F(Font, ReadsTheGlyphRecords) {
    ASSERT_EQ(font.glyphs().size(), 5u);
    const KGlyph* b = font.findGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->left, 10);
    EXPECT_EQ(b->right, 17);
    EXPECT_EQ(b->advance, 8);
    EXPECT_EQ(b->preOffset, 1);
    EXPECT_EQ(b->yOffset, 2);
    EXPECT_NE(font.findGlyph(0x3042), nullptr);
    EXPECT_EQ(font.findGlyph('D'), nullptr);
    // Code 0 is never found, even though lookups index glyphs by code.
    EXPECT_EQ(font.findGlyph(0), nullptr);
    EXPECT_EQ(font.getHeightPix(), 16);
    // The four ASCII codes share one block and U+3042 starts a second, which gives 2.
    EXPECT_EQ(font.blockCount(), 2u);
}

TEST_F(Font, MeasuresCharactersAndLines) {
    // The first argument after the character is the spacing: 8 + 1 + 1 = 10. An unknown character
    // measures 0.
    EXPECT_FLOAT_EQ(font.getCharWidth('B', 1), 10);  // advance + spacing + pre-offset
    EXPECT_FLOAT_EQ(font.getCharWidth('D', 1), 0);
    EXPECT_FLOAT_EQ(font.getCharOffset('B'), 1);
    // advance(A) + advance(B) + 2 × spacing + pre-offset(B)
    EXPECT_FLOAT_EQ(font.getStringWidth("AB", 2, 1, -1), 23);
    // The first character's pre-offset does not count; a missing glyph adds nothing.
    EXPECT_FLOAT_EQ(font.getStringWidth("BxA", 2, 1, -1), 22);
    // The third argument multiplies the whole width: 2 × 23 = 46.
    EXPECT_FLOAT_EQ(font.getStringWidth("AB", 2, 2, -1), 46);
    // A null-terminated UTF-16 string read through a char pointer: 10 for A plus 12 for U+3042,
    // with no spacing, gives 22.
    const char16_t wide[] = {u'A', 0x3042, 0};
    EXPECT_FLOAT_EQ(
        font.getStringWidth(reinterpret_cast<const char*>(wide), 0, 1, K_ENCODING_UTF16), 22);
}

// Widths and heights of boxes, worked out by hand from the glyph advances.
TEST_F(Font, LaysOutMultilineBoxes) {
    // width is the widest laid-out line and lines is the expected line count; the height check
    // multiplies lines by 16.
    struct Case {
        const char* text;
        int32_t box;
        int32_t width, lines;
    };
    // Worked example for box 40: "AAA " measures 30 + 4 = 34 and fits, but adding "AA" would reach
    // 54, so the line ends at the space, the trailing space is dropped, and the widest line is 30.
    // With box 50, "AA AA" = 44 fits and "AA AA AA" = 68 does not. Three 12-pixel wide characters
    // in a 30-pixel box split as 24 + 12.
    const Case cases[] = {
        {"AAA AA", 100, 54, 1},            // fits whole
        {"AAA AA", 40, 30, 2},             // breaks at the space
        {"AAA AA", 32, 30, 2},             // the space itself overflows: breaks there
        {"AAAAAAAAAA CC", 50, 116, 1},     // a first word wider than the box keeps the rest
        {"AAAAAAAAAA", 50, 100, 1},        // no candidate
        {"A\n\nA", 100, 10, 3},            // an empty paragraph is an empty line
        {"AA  \n  AA", 100, 28, 2},        // spaces kept except those ending a line
        {"A\tA", 100, 20, 1},              // tabs have no effect
        {"\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82", 30, 24, 2},  // wide characters break anywhere
        {"AA AA AA", 50, 44, 2},
        {"", 100, 0, 1},
    };
    // Each case runs in every alignment from left to justify, because width and line count must
    // not change with alignment.
    for (const Case& c : cases) {
        for (int32_t align = K_ALIGN_LEFT; align <= K_ALIGN_JUSTIFY; ++align) {
            SCOPED_TRACE(std::string(c.text) + " align " + std::to_string(align));
            EXPECT_EQ(width(c.text, c.box, align), c.width);
            // Here the box runs from 0 to c.box, unlike the helper's box at 100; each line adds
            // the font's 16 pixels.
            EXPECT_EQ(font.getMultilineHeight(c.text, -1, 0, c.box, 0, align, 0, -1),
                      c.lines * 16);
        }
    }
    // Two lines at a line height of 20 instead of 16 give 40.
    EXPECT_EQ(height("AAA AA", 40, 20), 40);
    // Spacing widens every character.
    EXPECT_EQ(font.getMultilineWidth("AAA", -1, 0, 100, 0, 0, 2, -1), 36);
    // Justified layout in the loop above still leaves spaceExtra at 0 afterwards.
    EXPECT_FLOAT_EQ(font.spaceExtra(), 0);
}

// Each bad text is loaded over a good font, so the checks also show that a rejected load clears
// the glyphs and height left by the earlier one. The bad texts are empty or cut short, carry the
// wrong magic word, have a first header number of 2, or hold a non-number.
TEST(FontFile, RejectsWhatIsNotAFont) {
    const char* bad[] = {"", "FONT", "FONT ", "FONX 1 1 1\n65 0 0 1 1 1 1 0 0 0\n",
                         "FONT 2 1 1\n65 0 0 1 1 1 1 0 0 0\n", "FONT x\n65 0 0 1 1 1 1 0 0 0\n"};
    for (const char* text : bad) {
        KText font;
        ASSERT_TRUE(font.loadDescription(bytesOf(kFont)));
        EXPECT_FALSE(font.loadDescription(bytesOf(text))) << text;
        EXPECT_TRUE(font.glyphs().empty()) << text;
        EXPECT_EQ(font.getHeightPix(), 0);
        EXPECT_EQ(font.getMultilineWidth("AB", -1, 0, 100, 0, 0, 0, -1), 0);
        // Called only to show that drawing returns when there are no glyphs.
        font.drawMultiline("AB", -1, 0, 100, 0, 0, 0, -1);
    }
}

// A glyph count larger than the lines present yields only the lines read. A negative count yields
// none. A blank line between records ends reading. Out-of-range or truncated fields, negative
// codes and codes past 32 bits still give a record each. Extra words on the header line, and a
// large second header number, change nothing.
TEST(FontFile, SurvivesDamagedFiles) {
    struct Case {
        const char* text;
        size_t glyphs;
    };
    const Case cases[] = {
        {"FONT 1 1 2000000000\n65 0 0 1 1 1 1 0 0 0\n", 1},  // count capped by the lines
        {"FONT 1 -5 -3\n65 0 0 1 1 1 1 0 0 0\n", 0},
        {"FONT 1 1 3\n65 0 0 1 1 1 1 0 0 0\n\n66 0 0 1 1 1 1 0 0 0\n", 1},  // code 0 ends
        {"FONT 1 1 2\n65 99999999999999999999999 -5 70000 -70000 -1 1 99 -7 8\n66", 2},
        {"FONT 1 1 2\n-1 0 0 1 1 1 1 -1 0 0\n4294967297 0 0 1 1 1 1 8 0 0\n", 2},
        {"FONT 1 1 1 trailing words\n\n\n\r\n65", 1},
        {"FONT 1 9999 2\n65 0 0 1 1 1 1 7 0 0\n66 0 0 1 1 1 1 8 0 0", 2},
    };
    for (const Case& c : cases) {
        KText font;
        EXPECT_TRUE(font.loadDescription(bytesOf(c.text))) << c.text;
        EXPECT_EQ(font.glyphs().size(), c.glyphs) << c.text;
        // Lookups, measuring and drawing (nothing without pages) stay safe.
        for (uint32_t code : {65u, 66u, 0xFFFFFFFFu, 1u}) (void)font.hasChar(code);
        (void)font.getMultilineWidth("AB A\nB", 3, 0, 1, 0, 3, 0, -1);
        // No pages were loaded, so drawing has nothing to put on screen and must only return.
        font.drawMultiline("AB A\nB", 3, 0, 1, 0, 3, 0, -1);
        font.drawStringFromRight("AB", 10, 0, 0);
    }
    // A line longer than 255 characters is read up to there only.
    const std::string longLine =
        "FONT 1 1 2\n65" + std::string(260, ' ') + "7\n66 0 0 1 1 5 1 0 0 0\n";
    KText font;
    // The first record is cut off at 255 characters, before its "7", so every field after the code
    // reads as 0. The next line is still read whole, with advance 5.
    ASSERT_TRUE(font.loadDescription(bytesOf(longLine)));
    ASSERT_EQ(font.glyphs().size(), 2u);
    EXPECT_EQ(font.glyphs()[0].left, 0);
    EXPECT_EQ(font.glyphs()[1].advance, 5);
}

// 66 comes after 4000 in the file, so it sits outside the first run of its block, and lookup fails
// for it even though 65 of the same run is found.
TEST(FontFile, FindsABlockOnlyAtItsFirstRun) {
    KText font;
    ASSERT_TRUE(font.loadDescription(bytesOf("FONT 1 1 3\n"
                                             "65 0 0 1 1 1 1 0 0 0\n"
                                             "4000 0 0 1 1 1 1 0 0 0\n"
                                             "66 0 0 1 1 1 1 0 0 0\n")));
    EXPECT_TRUE(font.hasChar(65));
    EXPECT_TRUE(font.hasChar(4000));
    EXPECT_FALSE(font.hasChar(66));
}

// A number after the last underscore is incremented, with 9 going to 10. Without one, "2" is added
// before the extension, and a dot in a folder name is not taken for an extension.
TEST(FontFile, NamesFollowingPages) {
    EXPECT_EQ(nextPageName("data/_interface/fonts/_font_3_0.dds"),
              "data/_interface/fonts/_font_3_1.dds");
    EXPECT_EQ(nextPageName("a/_font_1_9.dds"), "a/_font_1_10.dds");
    EXPECT_EQ(nextPageName("a/page.dds"), "a/page2.dds");
    EXPECT_EQ(nextPageName("a.b/page"), "a.b/page2");
}

TEST(FontFile, LoadsThroughTheFileSystemWithoutPages) {
    // The process id in the folder name keeps parallel runs from sharing files.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("ktext_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    testfiles::writeBytes(folder / "font_1.font", kFont);
    // Set up before loadFont, which reads the description through it.
    createDirectArchive();
    KText font;
    // No renderer: the description loads, no page does.
    EXPECT_TRUE(
        font.loadFont((folder / "font_1.font").c_str(), (folder / "_font_1_0.dds").c_str()));
    EXPECT_EQ(font.glyphs().size(), 5u);
    EXPECT_EQ(font.pageCount(), 0);
    // A description that fails to load also drops the glyphs of the font loaded before it, as the
    // next line checks.
    EXPECT_FALSE(font.loadFont((folder / "missing.font").c_str(), "x.dds"));
    EXPECT_TRUE(font.glyphs().empty());
    std::filesystem::remove_all(folder);
}

TEST(TextCodec, DecodesEachEncoding) {
    struct Case {
        int32_t encoding;
        std::string bytes;  // terminator added below
        std::vector<uint32_t> codes;
        // UTF-16 text with a lone high surrogate decodes that unit as its own code but counts it
        // as no character.
        size_t count;  // characters as counted: a lone high surrogate is not one
    };
    const Case cases[] = {
        {K_ENCODING_SINGLE_BYTE, "A\xE9", {'A', 0xE9}, 2},
        {-1, "A\xC3\xA9\xF0\x9F\x98\x80", {'A', 0xE9, 0x1F600}, 3},
        {K_ENCODING_UTF16, std::string("A\0\x3D\xD8\x00\xDE\x00\xDC", 8), {'A', 0x1F600, 0xDC00},
         3},
        {K_ENCODING_UTF16_LE, std::string("\x3D\xD8" "B\0", 4), {0xD83D, 'B'}, 1},
        {K_ENCODING_UTF16_BE, std::string("\0A\xD8\x3D\xDE\x00", 6), {'A', 0x1F600}, 2},
        {K_ENCODING_UTF32, std::string("\x00\xF6\x01\x00" "A\0\0\0", 8), {0x1F600, 'A'}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        // Four zero bytes end the text in every encoding, including the 4-byte UTF-32 units.
        const std::string text = c.bytes + std::string(4, '\0');
        const char* p = text.data();
        std::vector<uint32_t> forward;
        // Decodes until a 0 code, which leaves p at the terminator, the starting point of the
        // backward pass.
        for (uint32_t code; (code = decodeChar(&p, c.encoding)) != 0;) forward.push_back(code);
        EXPECT_EQ(forward, c.codes);
        EXPECT_EQ(countChars(text.data(), c.encoding), c.count);
        std::vector<uint32_t> backward;
        // Walks back from the terminator to the start of the text, inserting at the front so the
        // codes come out in forward order. The backward pass must rebuild surrogate pairs, too:
        // DE00 preceded by D83D gives 0x1F600.
        for (uint32_t code; (code = decodeCharBackward(&p, text.data(), c.encoding)) != 0;) {
            backward.insert(backward.begin(), code);
        }
        EXPECT_EQ(backward, c.codes);
        // After the backward pass p must stand exactly at the start of the text, not before it.
        EXPECT_EQ(p, text.data());
    }
}

TEST(TextCodec, EncodesEachEncoding) {
    struct Case {
        int32_t encoding;
        uint32_t code;
        std::string bytes;
    };
    // Codes the encoding cannot hold come out as "?". In UTF-16 that "?" keeps the 2-byte unit
    // width, "?\0".
    const Case cases[] = {
        {K_ENCODING_SINGLE_BYTE, 0xE9, "\xE9"},
        {K_ENCODING_SINGLE_BYTE, 0x100, "?"},
        {K_ENCODING_UTF8, 0x20AC, "\xE2\x82\xAC"},
        {K_ENCODING_UTF8, 0x110000, "?"},
        {K_ENCODING_UTF16, 0x1F600, std::string("\x3D\xD8\x00\xDE", 4)},
        {K_ENCODING_UTF16_LE, 0x110000, std::string("?\0", 2)},
        {K_ENCODING_UTF16_BE, 0x1F600, std::string("\xD8\x3D\xDE\x00", 4)},
        {K_ENCODING_UTF16_BE, 'A', std::string("\0A", 2)},
        {K_ENCODING_UTF32, 0x1F600, std::string("\x00\xF6\x01\x00", 4)},
    };
    for (const Case& c : cases) {
        // Four bytes fit the longest output, a UTF-8 or UTF-32 character or a UTF-16 surrogate
        // pair.
        char out[4];
        const size_t length = encodeChar(c.code, out, c.encoding);
        EXPECT_EQ(std::string(out, length), c.bytes) << c.encoding << " " << c.code;
    }
}
