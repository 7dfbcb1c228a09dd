// Pixel conversions shared by the image handlers that store plain rows (BMP,
// TGA): reading little-endian fields, and turning `count` stored pixels into
// 0xAARRGGBB words. The callers check that the stored bytes exist first; the
// converters themselves check nothing.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/image_handler.h"

namespace imagerows {

static_assert(std::endian::native == std::endian::little,
              "pixel words are read and written as little-endian memory");

constexpr uint32_t kOpaque = 0xFF000000u;

// Palette entries as finished words, so an index is one load.
using Palette = std::array<uint32_t, 256>;
// Converts `count` stored pixels at `src` into words at `dst`.
using Converter = void (*)(const uint8_t* src, uint32_t* dst, uint32_t count,
                           const Palette& palette);

inline uint32_t read16(std::span<const uint8_t> d, size_t at) {
    return d[at] | uint32_t(d[at + 1]) << 8;
}
inline uint32_t read32(std::span<const uint8_t> d, size_t at) {
    return read16(d, at) | read16(d, at + 2) << 16;
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void indexed8(const uint8_t* src, uint32_t* dst, uint32_t count, const Palette& palette) {
    for (uint32_t x = 0; x < count; ++x) dst[x] = palette[src[x]];
}

// 5-5-5 in 16 bits; the top bit carries nothing.
inline void rgb555(const uint8_t* src, uint32_t* dst, uint32_t count, const Palette&) {
    for (uint32_t x = 0; x < count; ++x, src += 2) {
        const uint32_t v = src[0] | uint32_t(src[1]) << 8;
        dst[x] = kOpaque | expand5(v >> 10) << 16 | expand5(v >> 5) << 8 | expand5(v);
    }
}

// B, G, R bytes: every pixel but the last is read as a 4-byte word (the extra byte
// is the next pixel's blue, overwritten by the alpha), the last byte by byte
// because the data may end with it.
inline void bgr(const uint8_t* src, uint32_t* dst, uint32_t count, const Palette&) {
    const uint32_t last = count - 1;
    for (uint32_t x = 0; x < last; ++x, src += 3) dst[x] = load32(src) | kOpaque;
    dst[last] = kOpaque | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
}

// B, G, R, A bytes are already the word layout.
inline void bgra(const uint8_t* src, uint32_t* dst, uint32_t count, const Palette&) {
    std::memcpy(dst, src, size_t(count) * 4);
}

}  // namespace imagerows
