// Rendering glyphs with FreeType: the only file that calls the library.
//
// Glyphs are loaded with FreeType's default hinting and rendered in its normal
// (8-bit anti-aliased) mode; bitmaps in any other pixel mode (monochrome
// bitmap fonts, for one) are converted to 8-bit coverage first.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cstdio>
#include <memory>

#include "font_maker.h"

namespace {

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;
using FaceHandle = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// A 26.6 fixed-point length rounded to whole pixels, halves away from zero.
int32_t roundPixels(FT_Pos length) {
    return int32_t(length >= 0 ? (length + 32) / 64 : -((-length + 32) / 64));
}

std::string codeName(uint32_t code) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(code));
    return name;
}

// Copies `bitmap` (8-bit grey, `levels` levels, rows top to bottom whatever the
// sign of its pitch) into the glyph's coverage, scaled to 0..255.
void copyCoverage(const FT_Bitmap& bitmap, int levels, FontGlyph* glyph) {
    glyph->width = int32_t(bitmap.width);
    glyph->height = int32_t(bitmap.rows);
    glyph->coverage.resize(size_t(bitmap.width) * bitmap.rows);
    const int32_t pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int32_t row = 0; row < glyph->height; ++row) {
        const int32_t stored = bitmap.pitch < 0 ? glyph->height - 1 - row : row;
        const uint8_t* source = bitmap.buffer + size_t(stored) * size_t(pitch);
        for (int32_t column = 0; column < glyph->width; ++column) {
            const uint32_t value = source[column];
            const bool fewer = levels > 1 && levels < 256;
            const uint32_t scaled = fewer ? value * 255 / uint32_t(levels - 1) : value;
            glyph->coverage[size_t(row) * size_t(glyph->width) + size_t(column)] =
                uint8_t(std::min<uint32_t>(255, scaled));
        }
    }
}

// The rendered bitmap of `slot` as 8-bit coverage; false when it cannot be converted.
bool takeCoverage(FT_Library library, FT_GlyphSlot slot, FontGlyph* glyph) {
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return true;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        copyCoverage(bitmap, bitmap.num_grays, glyph);
        return true;
    }
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const bool done = FT_Bitmap_Convert(library, &bitmap, &converted, 1) == 0;
    if (done) copyCoverage(converted, converted.num_grays, glyph);
    FT_Bitmap_Done(library, &converted);
    return done;
}

bool renderGlyph(FT_Library library, FT_Face face, FT_UInt index, FontGlyph* glyph) {
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    glyph->advance = roundPixels(slot->advance.x);
    if (!takeCoverage(library, slot, glyph)) return false;
    // Nothing to draw: the glyph only moves the pen.
    if (glyph->empty()) return true;
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    return true;
}

bool openFace(FT_Library library, const std::string& path, FaceHandle* face, std::string* error) {
    FT_Face opened = nullptr;
    const FT_Error failed = FT_New_Face(library, path.c_str(), 0, &opened);
    if (failed == FT_Err_Unknown_File_Format) {
        *error = "'" + path + "' is not a font";
    } else if (failed != 0) {
        *error = "cannot read the font '" + path + "'";
    }
    face->reset(opened);
    return failed == 0;
}

}  // namespace

bool renderFontGlyphs(const std::string& path, int32_t pixels, const std::vector<uint32_t>& codes,
                      RenderedFont* font, std::string* error) {
    FT_Library opened = nullptr;
    if (FT_Init_FreeType(&opened) != 0) {
        *error = "cannot start FreeType";
        return false;
    }
    const LibraryHandle library(opened);
    FaceHandle face;
    if (!openFace(library.get(), path, &face, error)) return false;
    if (FT_Set_Pixel_Sizes(face.get(), 0, FT_UInt(pixels)) != 0) {
        *error = "'" + path + "' has no size of " + std::to_string(pixels) + " pixels";
        return false;
    }
    const FT_Size_Metrics& metrics = face->size->metrics;
    font->ascender = roundPixels(metrics.ascender);
    font->lineHeight = roundPixels(metrics.height);
    font->glyphs.clear();
    font->missing.clear();
    for (const uint32_t code : codes) {
        const FT_UInt index = FT_Get_Char_Index(face.get(), FT_ULong(code));
        if (index == 0) {
            font->missing.push_back(code);
            continue;
        }
        FontGlyph glyph;
        glyph.code = code;
        if (!renderGlyph(library.get(), face.get(), index, &glyph)) {
            *error = "cannot render " + codeName(code) + " from '" + path + "'";
            return false;
        }
        font->glyphs.push_back(std::move(glyph));
    }
    return true;
}
