// Packing rendered glyphs into pages and writing the font description and the pages.
//
// Packing fills shelves: the glyphs, tallest first, go left to right along a
// row as high as the first (tallest) glyph in it, the next row starts a pixel
// below it, and a page that is full starts the next. Every glyph keeps a pixel
// of transparent space to its left and above it, so no glyph touches another
// or the first row or column of its page, which filtering may wrap onto the
// opposite edge.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "font_maker.h"

namespace {

constexpr int32_t kGap = 1;

struct ShelfCursor {
    int32_t page = 0;
    int32_t x = kGap;
    int32_t y = kGap;
    int32_t shelfHeight = 0;
};

// Places the glyphs of `order` (all of them smaller than `size` less the gap)
// on pages of `size` pixels; returns the number of pages used.
int32_t packOnPages(const std::vector<FontGlyph*>& order, int32_t size) {
    ShelfCursor at;
    for (FontGlyph* glyph : order) {
        if (at.x + glyph->width > size) {
            at.y += at.shelfHeight + kGap;
            at.x = kGap;
            at.shelfHeight = 0;
        }
        if (at.y + glyph->height > size) at = ShelfCursor{at.page + 1};
        glyph->page = at.page;
        glyph->x = at.x;
        glyph->y = at.y;
        at.x += glyph->width + kGap;
        at.shelfHeight = std::max(at.shelfHeight, glyph->height);
    }
    return at.page + 1;
}

std::string codeName(uint32_t code) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(code));
    return name;
}

void put32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The 128 bytes before the pixels: the magic, the header and its pixel format
// of 32-bit B, G, R, A pixels with no mipmaps.
void writeDdsHeader(std::vector<uint8_t>* bytes, int32_t size) {
    std::memcpy(bytes->data(), "DDS ", 4);
    put32(bytes, 4, 124);                         // header size
    put32(bytes, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, format
    put32(bytes, 12, uint32_t(size));             // height
    put32(bytes, 16, uint32_t(size));             // width
    put32(bytes, 20, uint32_t(size) * 4);         // bytes per row
    put32(bytes, 76, 32);                         // pixel format size
    put32(bytes, 80, 0x40 | 0x1);                 // RGB with alpha
    put32(bytes, 88, 32);                         // bits per pixel
    put32(bytes, 92, 0x00FF0000);                 // red mask
    put32(bytes, 96, 0x0000FF00);                 // green mask
    put32(bytes, 100, 0x000000FF);                // blue mask
    put32(bytes, 104, 0xFF000000);                // alpha mask
    put32(bytes, 108, 0x1000);                    // a texture
}

}  // namespace

bool packFontGlyphs(std::vector<FontGlyph>* glyphs, FontPages* pages, std::string* error) {
    std::vector<FontGlyph*> order;
    for (FontGlyph& glyph : *glyphs) {
        glyph.page = glyph.x = glyph.y = 0;
        if (!glyph.empty()) order.push_back(&glyph);
    }
    std::stable_sort(order.begin(), order.end(), [](const FontGlyph* a, const FontGlyph* b) {
        return a->height != b->height ? a->height > b->height : a->width > b->width;
    });
    const int32_t largest = kFontPageSizes[std::size(kFontPageSizes) - 1];
    for (const FontGlyph* glyph : order) {
        if (glyph->width + kGap > largest || glyph->height + kGap > largest) {
            *error = "the glyph of " + codeName(glyph->code) + " (" + std::to_string(glyph->width) +
                     "x" + std::to_string(glyph->height) + " pixels) does not fit a page of " +
                     std::to_string(largest) + "x" + std::to_string(largest) + " pixels";
            return false;
        }
    }
    for (const int32_t size : kFontPageSizes) {
        const bool fits = std::all_of(order.begin(), order.end(), [size](const FontGlyph* glyph) {
            return glyph->width + kGap <= size && glyph->height + kGap <= size;
        });
        if (size == largest || (fits && packOnPages(order, size) == 1)) {
            *pages = FontPages{size, packOnPages(order, size)};
            break;
        }
    }
    if (pages->count > kMaxFontPages) {
        *error = "the glyphs need " + std::to_string(pages->count) + " pages of " +
                 std::to_string(largest) + "x" + std::to_string(largest) + " pixels, more than " +
                 std::to_string(kMaxFontPages) + "; choose a smaller size or fewer characters";
        return false;
    }
    return true;
}

std::string fontDescription(const RenderedFont& font, const FontPages& pages) {
    std::string text = "FONT 1 " + std::to_string(pages.count) + " " +
                       std::to_string(font.glyphs.size()) + "\n";
    char line[256];
    for (const FontGlyph& glyph : font.glyphs) {
        // An empty glyph gets the rectangle from 1,1 to 0,0: right and bottom
        // are inclusive, so it covers no pixel, and no value is negative.
        const bool empty = glyph.empty();
        const int32_t left = empty ? 1 : glyph.x;
        const int32_t top = empty ? 1 : glyph.y;
        std::snprintf(line, sizeof line, "%u %d %d %d %d %d %d %d %d %d\n", unsigned(glyph.code),
                      left, top, left + glyph.width - 1, top + glyph.height - 1,
                      glyph.advance - glyph.left, font.lineHeight, glyph.page, glyph.left,
                      empty ? 0 : font.ascender - glyph.top);
        text += line;
    }
    return text;
}

std::vector<uint8_t> fontPageDds(const std::vector<FontGlyph>& glyphs, const FontPages& pages,
                                 int32_t page) {
    constexpr size_t kHeaderBytes = 128;
    const size_t size = size_t(pages.size);
    std::vector<uint8_t> bytes(kHeaderBytes + size * size * 4);
    writeDdsHeader(&bytes, pages.size);
    // White everywhere, so that filtering at a glyph's edge blends white with
    // white and only the alpha fades.
    for (size_t at = kHeaderBytes; at < bytes.size(); at += 4) {
        bytes[at] = bytes[at + 1] = bytes[at + 2] = 0xFF;
    }
    for (const FontGlyph& glyph : glyphs) {
        if (glyph.empty() || glyph.page != page) continue;
        for (int32_t row = 0; row < glyph.height; ++row) {
            const size_t pixel = size_t(glyph.y + row) * size + size_t(glyph.x);
            const size_t start = kHeaderBytes + pixel * 4;
            for (int32_t column = 0; column < glyph.width; ++column) {
                bytes[start + size_t(column) * 4 + 3] =
                    glyph.coverage[size_t(row) * size_t(glyph.width) + size_t(column)];
            }
        }
    }
    return bytes;
}
