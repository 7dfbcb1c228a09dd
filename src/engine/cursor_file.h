// The .cur reader: turns a cursor file held in memory into RGBA pixels with the
// cursor's hot spot, for the window layer to make a system cursor of.
//
// A .cur file is an icon directory (type 2) whose entries each point at one image
// and carry its hot spot. An icon file (type 1) is read too, pointing with the
// centre of its image, as the system does with icons used as cursors. The image is either a PNG file or a headerless BMP: a
// BITMAPINFOHEADER whose height counts two bitmaps, the colour bitmap (1, 4 or 8
// bits with a palette, or 24 or 32 bits) followed by the 1-bit AND mask, both
// stored bottom row first with rows padded to 4 bytes. A mask bit of 1 makes the
// pixel transparent; a 32-bit image that uses its alpha channel takes its
// transparency from there instead. Every offset and length is checked against
// the end of the data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct KCursorImage {
    int32_t width = 0;
    int32_t height = 0;
    // The pixel that points, inside the image.
    int32_t hotspotX = 0;
    int32_t hotspotY = 0;
    // Rows top to bottom, each pixel 0xAARRGGBB.
    std::vector<uint32_t> pixels;
};

// Sides of the largest cursor image accepted.
inline constexpr int32_t kMaxCursorSize = 256;

// Decodes `data`. Of several images the one nearest 32×32 is taken (the first of
// equally near ones). A hot spot outside the image is moved to its nearest edge
// pixel. On failure returns false with a one-line reason in `*error` and leaves
// `*image` empty.
bool readCursorFile(std::span<const uint8_t> data, KCursorImage* image, std::string* error);
