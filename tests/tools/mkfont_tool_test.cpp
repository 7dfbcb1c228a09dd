// lumindra-tools mkfont: the font description and the pages it writes, checked
// glyph by glyph against FreeType's own rendering of a Debian font; its
// character lists, page packing and refusals of bad input.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "font_maker.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Path of the DejaVu Sans file that every mkfont run is given and that the FreeType reference
// loads; SetUp stops each fixture test when it is absent.
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using GlyphLine = std::array<long, 10>;
// Column indexes into a GlyphLine, in the order the ten integers appear on each glyph line of the
// description.
enum Field { kCode, kLeft, kTop, kRight, kBottom, kAdvance, kLineHeight, kPage, kPre, kYOffset };

// Parsed description: the page count from the header and one GlyphLine per glyph line, in file
// order.
struct FontFile {
    long pages = 0;
    std::vector<GlyphLine> glyphs;
};

// Reads a description strictly: "FONT 1 P N", then exactly N lines of exactly
// ten integers, and nothing after them.
FontFile parseFontFile(const std::string& text) {
    FontFile font;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    std::istringstream header(line);
    std::string magic, rest;
    long version = 0, count = 0;
    // Header fields in order: magic word, version, page count, glyph count.
    header >> magic >> version >> font.pages >> count;
    // The stream must still be good after four fields, and a fifth token must fail to read, so
    // "FONT 1 2" or "FONT 1 2 3 x" are both reported.
    EXPECT_TRUE(header && !(header >> rest)) << line;
    // rfind with position 0 only matches at the start, so this checks that the line begins with
    // "FONT ".
    EXPECT_EQ(line.rfind("FONT ", 0), 0u) << line;
    EXPECT_EQ(version, 1);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        GlyphLine glyph{};
        // A line with fewer than ten integers leaves the stream failed, which the next check
        // reports; a trailing empty line would fail the same way.
        for (long& value : glyph) words >> value;
        EXPECT_TRUE(words && !(words >> rest)) << "not ten integers: " << line;
        font.glyphs.push_back(glyph);
    }
    // The header's count must match the lines actually read, so lines added or missing after the
    // header are caught here.
    EXPECT_EQ(long(font.glyphs.size()), count);
    return font;
}

// FreeType's own answer for the font at a size, loaded as the tool loads it.
class FreeTypeReference {
public:
    // Failures are recorded with EXPECT and construction goes on, so a bad path shows up as failed
    // expectations rather than an aborted test.
    FreeTypeReference(const char* path, int pixels) {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Face(library_, path, 0, &face_), 0);
        EXPECT_EQ(FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels)), 0);
    }
    ~FreeTypeReference() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    // Rounds a 26.6 fixed-point length to whole pixels: 1000 (15.625 px) gives (1000 + 32) >> 6 =
    // 16.
    static long whole(FT_Pos length) { return (length + 32) >> 6; }
    long ascender() const { return whole(face_->size->metrics.ascender); }
    long lineHeight() const { return whole(face_->size->metrics.height); }
    // The rendered glyph of `code`, valid until the next call.
    FT_GlyphSlot render(uint32_t code) {
        // FT_LOAD_RENDER leaves an 8-bit coverage bitmap in face_->glyph, which the next render
        // call overwrites.
        EXPECT_EQ(FT_Load_Char(face_, code, FT_LOAD_DEFAULT | FT_LOAD_RENDER), 0);
        return face_->glyph;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

struct Page {
    long size = 0;
    std::string rgba;  // size·size pixels of R, G, B, A
};

class MkfontTool : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before the body runs, so no test uses a missing font.
        ASSERT_TRUE(fs::exists(kDejaVu)) << "scripts/setup installs fonts-dejavu-core";
        // Clears anything an earlier run left, so file-existence checks see only this test's
        // output.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    tooltest::ToolResult mkfont(const std::string& args) {
        // Every call passes the DejaVu file; callers add only the remaining options.
        return tooltest::runTool(folder, "mkfont --ttf " + std::string(kDejaVu) + " " + args);
    }

    // Decodes a page with the engine's DDS handler through the decode tool.
    Page decodePage(const fs::path& dds) {
        // The decode tool's stdout is expected to read like "256x256 alpha=1 compressed=0"; the
        // pixels go to page.pam.
        const tooltest::ToolResult result =
            tooltest::runTool(folder, "decode '" + dds.string() + "' --out page.pam");
        EXPECT_EQ(result.status, 0) << result.err;
        Page page;
        std::istringstream line(result.out);
        char by = 0;
        long height = 0;
        std::string flags;
        // `by` swallows the 'x' between width and height, so "256x256" yields size 256 and height
        // 256.
        line >> page.size >> by >> height;
        // The rest of the line, including its leading space, is the flags compared below.
        std::getline(line, flags);
        EXPECT_EQ(height, page.size) << result.out;
        EXPECT_EQ(flags, " alpha=1 compressed=0") << result.out;
        const std::string pam = tooltest::readAll(folder / "page.pam");
        // Pixel data starts right after the 7-byte "ENDHDR\n" that ends the PAM header.
        page.rgba = pam.substr(pam.find("ENDHDR\n") + 7);
        // Four bytes (RGBA) per pixel of a square page.
        EXPECT_EQ(page.rgba.size(), size_t(page.size * page.size * 4));
        return page;
    }

    // Checks font `number` at `pixels` in fonts/: its codes, every glyph's
    // record against FreeType, and every page pixel against the glyphs'
    // bitmaps. Returns the description.
    FontFile checkFont(int number, int pixels, const std::vector<uint32_t>& codes);

    // A scratch folder for this fixture, cleared in both SetUp and TearDown.
    const fs::path folder = tooltest::processFolder("mkfont_tool");
};

// Compares every glyph record with FreeType's glyph: its rectangle's size and
// place on a page of `pageSize` pixels, advance, offsets and line height.
void checkRecords(const FontFile& font, int pixels, long pageSize) {
    FreeTypeReference reference(kDejaVu, pixels);
    for (const GlyphLine& glyph : font.glyphs) {
        SCOPED_TRACE("code " + std::to_string(glyph[kCode]));
        const FT_GlyphSlot slot = reference.render(uint32_t(glyph[kCode]));
        // Rectangles are inclusive, so an empty glyph is stored with right = left - 1 and top =
        // bottom + 1, giving width and height 0.
        const long width = glyph[kRight] - glyph[kLeft] + 1;
        const long height = glyph[kBottom] - glyph[kTop] + 1;
        EXPECT_EQ(glyph[kLineHeight], reference.lineHeight());
        EXPECT_GE(glyph[kPage], 0);
        EXPECT_LT(glyph[kPage], font.pages);
        // The engine moves the pen by the pre-offset and the advance.
        EXPECT_EQ(glyph[kAdvance] + glyph[kPre], FreeTypeReference::whole(slot->advance.x));
        // Glyphs with no bitmap, such as the space, must have an empty rectangle; their offsets
        // are not checked.
        if (slot->bitmap.width == 0 || slot->bitmap.rows == 0) {
            EXPECT_EQ(width, 0);
            EXPECT_EQ(height, 0);
            continue;
        }
        EXPECT_EQ(width, long(slot->bitmap.width));
        EXPECT_EQ(height, long(slot->bitmap.rows));
        EXPECT_EQ(glyph[kPre], slot->bitmap_left);
        // Vertical offset from the line's top: with ascender 23 and bitmap_top 17 the bitmap
        // starts 6 pixels down.
        EXPECT_EQ(glyph[kYOffset], reference.ascender() - slot->bitmap_top);
        // Left and top are at least 1, so row 0 and column 0 of a page stay clear.
        EXPECT_GE(glyph[kLeft], 1);
        EXPECT_GE(glyph[kTop], 1);
        // Right and bottom are inclusive indexes, so they must be below the page size.
        EXPECT_LT(glyph[kRight], pageSize);
        EXPECT_LT(glyph[kBottom], pageSize);
    }
}

// Every glyph on page `index` holds FreeType's coverage in white, no two
// overlap, and every other pixel is clear.
void checkPage(const FontFile& font, FreeTypeReference& reference, const Page& page, long index) {
    // One flag per page pixel, marking pixels claimed by some glyph, to detect overlap and stray
    // pixels.
    std::vector<bool> covered(size_t(page.size * page.size));
    for (const GlyphLine& glyph : font.glyphs) {
        // Skips glyphs on other pages and empty rectangles.
        if (glyph[kPage] != index || glyph[kRight] < glyph[kLeft]) continue;
        const FT_GlyphSlot slot = reference.render(uint32_t(glyph[kCode]));
        for (long row = 0; row < long(slot->bitmap.rows); ++row) {
            for (long column = 0; column < long(slot->bitmap.width); ++column) {
                // Row-major index: top 5, left 10, page 256, row 2, column 3 gives (5 + 2) * 256 +
                // 10 + 3 = 1805.
                const size_t at = size_t((glyph[kTop] + row) * page.size + glyph[kLeft] + column);
                ASSERT_FALSE(covered[at]) << "glyphs overlap at code " << glyph[kCode];
                covered[at] = true;
                // pitch is the byte stride of a bitmap row and may exceed its width.
                const uint8_t alpha = slot->bitmap.buffer[row * slot->bitmap.pitch + column];
                ASSERT_EQ(uint8_t(page.rgba[at * 4 + 3]), alpha) << "code " << glyph[kCode];
                // Colour is always white; only alpha carries the coverage.
                ASSERT_EQ(page.rgba.substr(at * 4, 3), "\xff\xff\xff");
            }
        }
    }
    // Every pixel no glyph claimed, borders included, must have alpha 0.
    for (size_t at = 0; at < covered.size(); ++at) {
        if (!covered[at]) {
            ASSERT_EQ(page.rgba[at * 4 + 3], 0) << "stray pixel " << at;
        }
    }
}

FontFile MkfontTool::checkFont(int number, int pixels, const std::vector<uint32_t>& codes) {
    const fs::path fonts = folder / "fonts";
    const FontFile font =
        parseFontFile(tooltest::readAll(fonts / ("font_" + std::to_string(number) + ".font")));
    std::vector<uint32_t> written;
    // Codes in file order must equal `codes` exactly, so order and duplicates count.
    for (const GlyphLine& glyph : font.glyphs) written.push_back(uint32_t(glyph[kCode]));
    EXPECT_EQ(written, codes);

    FreeTypeReference reference(kDejaVu, pixels);
    for (long index = 0; index < font.pages; ++index) {
        SCOPED_TRACE("page " + std::to_string(index));
        const Page page = decodePage(fonts / ("_font_" + std::to_string(number) + "_" +
                                              std::to_string(index) + ".dds"));
        // Records are checked once, against page 0's size, while each page's pixels are checked in
        // turn.
        if (index == 0) checkRecords(font, pixels, page.size);
        checkPage(font, reference, page, index);
    }
    return font;
}

// Two glyphs on one page never touch: a pixel apart, or more.
void expectGaps(const FontFile& font) {
    for (size_t a = 0; a < font.glyphs.size(); ++a) {
        for (size_t b = a + 1; b < font.glyphs.size(); ++b) {
            const GlyphLine& p = font.glyphs[a];
            const GlyphLine& q = font.glyphs[b];
            if (p[kPage] != q[kPage] || p[kRight] < p[kLeft] || q[kRight] < q[kLeft]) continue;
            // Apart means at least one empty pixel between them on some axis: p right 10 and q
            // left 12 passes 11 < 12; q left 11 would touch and fail.
            const bool apart = p[kRight] + 1 < q[kLeft] || q[kRight] + 1 < p[kLeft] ||
                               p[kBottom] + 1 < q[kTop] || q[kBottom] + 1 < p[kTop];
            EXPECT_TRUE(apart) << "codes " << p[kCode] << " and " << q[kCode];
        }
    }
}

}  // namespace

TEST_F(MkfontTool, MakesTheDefaultCharactersAsFreeTypeRendersThem) {
    const tooltest::ToolResult result = mkfont("--px 24 --number 3 --out fonts");
    ASSERT_EQ(result.status, 0) << result.err;
    FreeTypeReference reference(kDejaVu, 24);
    // The summary line is checked whole, with FreeType's line height at 24 pixels.
    EXPECT_EQ(result.out, "font 3: 191 characters, 1 pages, line height " +
                              std::to_string(reference.lineHeight()) + "\n");
    EXPECT_EQ(result.err, "");
    const FontFile font = checkFont(3, 24, defaultCharacterList());
    EXPECT_EQ(font.pages, 1);
    expectGaps(font);
    // The space and the no-break space move the pen and draw nothing.
    for (const GlyphLine& glyph : font.glyphs) {
        if (glyph[kCode] != 0x20 && glyph[kCode] != 0xA0) continue;
        // Right - left of -1 is the empty rectangle.
        EXPECT_EQ(glyph[kRight] - glyph[kLeft], -1);
        EXPECT_GT(glyph[kAdvance], 0);
    }
    // Known DejaVu Sans advances at 24 pixels ("A", "m", "i").
    const long expected[][2] = {{'A', 16}, {'m', 23}, {'i', 7}};
    for (const auto& [code, advance] : expected) {
        // The index is code - 0x20, so this relies on the default list running without gaps from
        // 0x20 up to these codes: 'A' (65) is entry 33.
        const GlyphLine& glyph = font.glyphs[size_t(code - 0x20)];
        // The pen moves by pre-offset plus advance, so their sum is compared.
        EXPECT_EQ(glyph[kAdvance] + glyph[kPre], advance) << char(code);
    }
}

TEST_F(MkfontTool, MakesTheCharactersOfATextFileAndWarnsOfMissingGlyphs) {
    // Greek and Cyrillic words, repeats, line ends and a tab, a byte-order mark,
    // and a character DejaVu Sans does not have (U+4E00).
    tooltest::writeAll(folder / "chars.txt",
                       "\xEF\xBB\xBF\xCE\xB1\xCE\xB2\xCE\xB1\n"
                       "\xD0\xB4\xD0\xB0\tzz\r\n\xE4\xB8\x80");
    const tooltest::ToolResult result =
        mkfont("--px 13 --number 0 --chars chars.txt --out fonts");
    ASSERT_EQ(result.status, 0) << result.err;
    // Only the prefix is fixed; the line height is checked through the records.
    EXPECT_EQ(result.out.rfind("font 0: 6 characters, 1 pages, line height ", 0), 0u)
        << result.out;
    // A missing glyph only warns on stderr; the run still succeeds.
    EXPECT_NE(result.err.find("has no glyph for U+4E00"), std::string::npos) << result.err;
    // The expected codes are ascending, each listed once, and include the space 0x20 although the
    // text file has none.
    checkFont(0, 13, {0x20, 'z', 0x3B1, 0x3B2, 0x430, 0x434});
}

TEST_F(MkfontTool, LargeSizesFillSeveralPagesAndAFewerPagedFontReplacesThem) {
    const tooltest::ToolResult large = mkfont("--px 150 --number 2 --out fonts");
    ASSERT_EQ(large.status, 0) << large.err;
    const FontFile font = checkFont(2, 150, defaultCharacterList());
    // At 150 pixels the default characters need more than one page, so a second page file must
    // exist.
    EXPECT_GT(font.pages, 1);
    EXPECT_NE(large.out.find(", " + std::to_string(font.pages) + " pages,"), std::string::npos);
    expectGaps(font);
    EXPECT_TRUE(fs::exists(folder / "fonts/_font_2_1.dds"));

    // Rewriting the same font number at 12 pixels needs one page, and the earlier second page file
    // must be gone.
    ASSERT_EQ(mkfont("--px 12 --number 2 --out fonts").status, 0);
    EXPECT_EQ(checkFont(2, 12, defaultCharacterList()).pages, 1);
    EXPECT_FALSE(fs::exists(folder / "fonts/_font_2_1.dds"));
}

TEST_F(MkfontTool, RefusesBadInputNamingTheProblem) {
    tooltest::writeAll(folder / "notfont.ttf", "this is no font at all, just some text");
    tooltest::writeAll(folder / "latin1.txt", "ab\xE9z");
    const std::string font = std::string("--ttf ") + kDejaVu;
    struct Case {
        std::string args;
        const char* message;
    } const cases[] = {
        {"--px 24 --number 1 --out out", "--ttf FILE is missing"},
        {font + " --number 1 --out out", "--px N is missing"},
        {font + " --px 24 --out out", "--number N is missing"},
        {font + " --px 24 --number 1", "--out DIR is missing"},
        {"--ttf missing.ttf --px 24 --number 1 --out out", "cannot read 'missing.ttf'"},
        {"--ttf . --px 24 --number 1 --out out", "cannot read '.'"},
        {"--ttf notfont.ttf --px 24 --number 1 --out out", "'notfont.ttf' is not a font"},
        {font + " --px 0 --number 1 --out out", "--px needs a size from 1 to 512 pixels"},
        {font + " --px 513 --number 1 --out out", "--px needs a size from 1 to 512 pixels"},
        {font + " --px 2x --number 1 --out out", "--px needs a size from 1 to 512 pixels"},
        {font + " --number 1 --out out --px", "--px needs a size from 1 to 512 pixels"},
        {font + " --px 24 --number -1 --out out", "--number needs a font number of 0 or more"},
        {font + " --px 24 --number 1 --out", "--out needs a folder"},
        {font + " --px 24 --number 1 --out out --chars missing.txt", "cannot read 'missing.txt'"},
        {font + " --px 24 --number 1 --out out --chars latin1.txt",
         "'latin1.txt' is not UTF-8 text: bad UTF-8 at byte 2"},
        {font + " --px 24 --number 1 --out out --size 3", "unknown option '--size'"},
        {font + " --px 24 --number 1 --out out extra", "unexpected argument 'extra'"},
        {font + " --px 512 --number 1 --out out",
         "pages of 1024x1024 pixels, more than 8; choose a smaller size or fewer characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const tooltest::ToolResult result = tooltest::runTool(folder, "mkfont " + c.args);
        // Status 2 marks refused input, with nothing on stdout and the message prefixed by the
        // tool name.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("lumindra-tools mkfont: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // No refusal may leave a description behind.
        EXPECT_FALSE(fs::exists(folder / "out/font_1.font"));
    }
}

TEST_F(MkfontTool, AnOutputFolderThatCannotBeMadeExitsWithOne) {
    tooltest::writeAll(folder / "taken", "a file where the folder should be");
    const tooltest::ToolResult result = mkfont("--px 12 --number 1 --out taken");
    // Status 1 marks a write failure, unlike 2 for refused input; the message names the first page
    // file it tried to write.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("lumindra-tools mkfont: cannot write 'taken/_font_1_0.dds'"),
              std::string::npos)
        << result.err;
}

TEST_F(MkfontTool, HelpPrintsTheUsage) {
    const tooltest::ToolResult help = tooltest::runTool(folder, "mkfont --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: lumindra-tools mkfont --ttf FILE --px N --number N --out DIR "
                             "[--chars FILE]\n",
                             0),
              0u)
        << help.out;
    // The top-level help must mention the mkfont command.
    EXPECT_NE(tooltest::runTool(folder, "--help").out.find("mkfont"), std::string::npos);
}

TEST(FontCharacterList, DecodesUtf8AndDropsControlCharacters) {
    const struct {
        const char* text;
        std::vector<uint32_t> codes;
        const char* error;  // null when the text is UTF-8
    } cases[] = {
        {"", {}, nullptr},
        {"ba\nab\r\t", {'a', 'b'}, nullptr},
        {"\xEF\xBB\xBFx", {'x'}, nullptr},
        {"x\xEF\xBB\xBF", {'x', 0xFEFF}, nullptr},
        {"\x7F\xC2\x80\xC2\x9F\xC2\xA0", {0xA0}, nullptr},
        {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", {0x1F600, 0x10FFFF}, nullptr},
        {"a\xC0\xAF", {}, "bad UTF-8 at byte 1"},
        {"\xED\xA0\x80", {}, "bad UTF-8 at byte 0"},
        {"ab\xE2\x82", {}, "bad UTF-8 at byte 2"},
        {"\xF4\x90\x80\x80", {}, "bad UTF-8 at byte 0"},
        {"\x80", {}, "bad UTF-8 at byte 0"},
        {"\xE2\x28\xA1", {}, "bad UTF-8 at byte 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        // Starts non-empty so each case shows that the output is replaced, and emptied on failure.
        std::vector<uint32_t> codes{7};
        std::string error;
        const bool decoded = decodeCharacterList(
            {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &codes, &error);
        // Success is expected exactly when the case has no error message.
        EXPECT_EQ(decoded, c.error == nullptr);
        EXPECT_EQ(codes, c.codes);
        // The error string stays empty on success.
        EXPECT_EQ(error, c.error ? c.error : "");
    }
}

TEST(FontPacking, ChoosesTheSmallestPageOrFailsClearly) {
    const struct {
        std::vector<std::array<int32_t, 2>> sizes;  // width, height of each glyph
        int32_t pageSize;
        int32_t pages;
        const char* error;  // null when the glyphs fit
    } cases[] = {
        {{}, 256, 1, nullptr},
        {{{10, 10}, {0, 0}}, 256, 1, nullptr},
        {{{255, 255}}, 256, 1, nullptr},
        {{{256, 10}}, 512, 1, nullptr},
        {{{200, 200}, {200, 200}}, 512, 1, nullptr},
        {{{1023, 1023}}, 1024, 1, nullptr},
        {{{600, 600}, {600, 600}, {10, 10}}, 1024, 2, nullptr},
        {{{1024, 5}}, 0, 0, "the glyph of U+0000 (1024x5 pixels) does not fit a page of 1024x1024"},
        {std::vector<std::array<int32_t, 2>>(9, {1000, 1000}), 0, 0, "the glyphs need 9 pages"},
    };
    for (const auto& c : cases) {
        std::vector<FontGlyph> glyphs;
        for (const auto& [width, height] : c.sizes) {
            // Each glyph gets full coverage of its size; code 0 in the error message suggests the
            // glyph's code keeps its default.
            FontGlyph glyph;
            glyph.width = width;
            glyph.height = height;
            glyph.coverage.assign(size_t(width) * size_t(height), 255);
            glyphs.push_back(glyph);
        }
        FontPages pages;
        std::string error;
        SCOPED_TRACE(glyphs.size());
        // ASSERT stops the test at the first case whose success or failure is wrong.
        ASSERT_EQ(packFontGlyphs(&glyphs, &pages, &error), c.error == nullptr) << error;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(pages.size, c.pageSize);
        EXPECT_EQ(pages.count, c.pages);
        for (const FontGlyph& glyph : glyphs) {
            // Empty glyphs take no space and have no position to check.
            if (glyph.empty()) continue;
            EXPECT_GE(glyph.x, 1);
            EXPECT_GE(glyph.y, 1);
            // A 1-pixel border at left and top means 255x255 fits a 256 page (1 + 255 = 256),
            // while 256 wide needs 512.
            EXPECT_LE(glyph.x + glyph.width, pages.size);
            EXPECT_LE(glyph.y + glyph.height, pages.size);
        }
    }
}
