// Making the game's bitmap fonts from outline fonts: the character list, the
// glyphs rendered by FreeType, their packing into pages, and the bytes of the
// font description and of its 32-bit DDS pages.
//
// A font is a description file and up to eight square pages. The description
// lists one line per glyph in ascending code order (the engine's lookup builds
// its 2048-code blocks from runs of that order): the glyph's rectangle on its
// page (left, top, right, bottom, inclusive), its advance, the line height, its
// page, its pre-offset and its y offset. The engine adds the pre-offset to the
// pen before every glyph but a string's first, then draws the glyph and moves
// the pen by the advance; so a glyph spans pre-offset + advance, and the file
// stores FreeType's left bearing as the pre-offset and FreeType's advance less
// that bearing as the advance. The y offset puts the glyph's top below the top
// of the line so that all glyphs share the baseline at the font's ascender.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The most pages a font may have, and the page sizes tried, smallest first: the
// smallest page that holds every glyph is used, else as many of the largest as
// needed.
inline constexpr int32_t kMaxFontPages = 8;
inline constexpr int32_t kFontPageSizes[] = {256, 512, 1024};

struct FontGlyph {
    uint32_t code = 0;
    int32_t width = 0;              // of the bitmap; 0 (and height 0) when nothing is drawn
    int32_t height = 0;
    std::vector<uint8_t> coverage;  // width·height bytes, rows top to bottom
    int32_t advance = 0;            // FreeType's advance in whole pixels
    int32_t left = 0;               // from the pen to the bitmap's left edge
    int32_t top = 0;                // from the baseline up to the bitmap's top row
    // Where packing put the bitmap.
    int32_t page = 0;
    int32_t x = 0;
    int32_t y = 0;

    bool empty() const { return width == 0 || height == 0; }
};

struct RenderedFont {
    int32_t ascender = 0;            // whole pixels from the top of a line to the baseline
    int32_t lineHeight = 0;          // whole pixels from one baseline to the next
    std::vector<FontGlyph> glyphs;   // ascending code order
    std::vector<uint32_t> missing;   // asked-for codes the font has no glyph for
};

struct FontPages {
    int32_t size = 0;   // width and height of every page
    int32_t count = 0;
};

// The characters of a UTF-8 text: every distinct code point except control
// characters (U+0000..U+001F, U+007F..U+009F) and a leading byte-order mark,
// in ascending order. False with `error` set ("bad UTF-8 at byte N") for bytes
// that are not UTF-8 (overlong forms, surrogates and values above U+10FFFF
// included).
[[nodiscard]] bool decodeCharacterList(std::span<const uint8_t> text, std::vector<uint32_t>* codes,
                                       std::string* error);

// Printable ASCII (U+0020..U+007E) and Latin-1 (U+00A0..U+00FF).
std::vector<uint32_t> defaultCharacterList();

// Renders `codes` (ascending) from the font file at `path` at `pixels` pixels
// per em with FreeType. False with `error` set when the file is not a font
// FreeType reads, has no such size, or a glyph cannot be rendered; codes
// without a glyph go to `font->missing`.
[[nodiscard]] bool renderFontGlyphs(const std::string& path, int32_t pixels,
                                    const std::vector<uint32_t>& codes, RenderedFont* font,
                                    std::string* error);

// Places every glyph with a bitmap on a page, a pixel apart and a pixel from
// the pages' top and left edges. False with `error` set when a glyph is larger
// than the largest page or the glyphs need more than kMaxFontPages pages.
[[nodiscard]] bool packFontGlyphs(std::vector<FontGlyph>* glyphs, FontPages* pages,
                                  std::string* error);

// The description file: "FONT 1 PAGES GLYPHS" and a line of ten integers per
// glyph. A glyph without a bitmap gets the empty rectangle 1 1 0 0.
std::string fontDescription(const RenderedFont& font, const FontPages& pages);

// Page `page` as an uncompressed 32-bit DDS file: white pixels whose alpha is
// the glyphs' coverage, transparent elsewhere.
std::vector<uint8_t> fontPageDds(const std::vector<FontGlyph>& glyphs, const FontPages& pages,
                                 int32_t page);
