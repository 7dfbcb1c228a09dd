// Pictures: loading a HoTexture's KTexture, its size, drawing it, and the scenes' atlas lists.
//
// A picture is drawn in its own pixel space. For a plain texture that is its
// KTexture's image; for an atlas sub-image it is the sub-image's rectangle on its
// page: drawing moves the source rectangle by (atlasX, atlasY) and samples the
// page's KTexture, so callers treat both alike. An atlas page is an ordinary
// texture named "<folder>/_<scene>_<page>.dds"; only pages are ever loaded.
//
// Without a renderer (the headless game and the tools) a loaded texture holds a
// KTexture with the image's size and no GL name, so scenes are laid out exactly as
// in the windowed game while drawing draws nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/kbatch.h"
#include "media/resource_cache.h"

struct HoTextureSize {
    float width = 0, height = 0;
};

// Colour components; drawing clamps each to 0..1.
struct HoColour {
    float r = 1, g = 1, b = 1, a = 1;
};

// A scene of the scene list whose atlas list is read: its folder and its name.
struct HoAtlasScene {
    std::string_view folder;
    std::string_view name;
};

// The size in bytes of the file `name` resolves to in the file system; 0 when
// there is none or it is a folder (callers take 0 as missing).
int64_t textureFileSize(const char* name);

// The picture's size: a sub-image's atlas width and height, else its KTexture's
// image size; 0 × 0 when it holds none or `texture` is null.
HoTextureSize textureSize(const HoTexture* texture);

// Draws the `source` rectangle (left, top, right, bottom in the picture's own
// pixels) onto the quad `destination` (top-left, top-right, bottom-right,
// bottom-left, logical pixels) with `colour` and `blendMode` (KBlendMode).
// The KTexture's tint becomes the clamped colour. Binding flushes the batch when
// the KTexture or blend mode differs from its previous draw. A null picture
// draws nothing and leaves the batch alone; one without a KTexture, or whose
// KTexture has no GL name, flushes the batch and draws nothing.
void drawTexture(KBatch& batch, HoTexture* texture, int32_t blendMode, const KSourceRect& source,
                 const HoColour& colour, const KPoint destination[4]);

// The whole picture (as textureSize gives it) onto the rectangle (x0, y0)–(x1, y1),
// white with `alpha`, in the normal blend mode.
void drawTextureStretched(KBatch& batch, HoTexture* texture, float x0, float y0, float x1, float y1,
                          float alpha);

// Registers the atlas pages and sub-images of every scene, in list order (once, at
// start-up, when the scene list is known). Scene S of folder F lists them in
// "F/_S.atlas", one per line: a page number, then optionally the sub-image's file
// name within F and its x, y, width and height on the page, e.g.
// "0 table_knife.dds 1024 12 96 40". A new page number gets the texture record
// "F/_S_NN.dds" (NN as printf's "%.2d"); the sub-image's record "F/<name>" points at
// it and takes as many of the four numbers as the line gives, so a later line about
// the same name overrides an earlier one. The page number starts as -1 in every
// list, so lines of page -1 before any other page register nothing. A scene
// without an atlas list is skipped.
// Records are created without references and nothing is loaded.
void readAtlases(HoResourceCache& cache, std::span<const HoAtlasScene> scenes);
