// The TGA image handler: colour-mapped, 15/16, 24 and 32-bit images, plain or run-length encoded.
//
// A file is an 18-byte header, an ID field, an optional colour map (24-bit
// entries, at most 256) and the pixels. Rows are stored bottom to top unless
// descriptor bit 5 is set, and right to left when bit 4 is set; each row is
// converted in stored order straight into its place in the image and mirrored
// afterwards when needed. Plain images are checked for length once, so the row
// loops run without checks; run-length packets are checked one by one and may
// not cross the end of a row.
//
// Indices look their colour up in a table of 256 finished words; entries past
// the end of the colour map (or all of them, when the file has none) are black
// and opaque. The map's first-entry field is not used: indices address the map
// from its start.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/image_handler.h"
#include "engine/image_rows.h"
#include "engine/ksystem.h"

namespace {

using imagerows::kOpaque;
using imagerows::Palette;
using imagerows::read16;
constexpr size_t kHeaderSize = 18;
constexpr uint32_t kMaxColorMapLength = 256;
constexpr uint32_t kColorMapEntryBits = 24;
constexpr uint8_t kRunLengthType = 8;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopToBottom = 0x20;

using PixelConverter = imagerows::Converter;

struct PixelFormat {
    uint32_t depth;
    uint32_t bytes;
    PixelConverter convert;
    bool hasAlpha;
};

constexpr PixelFormat kFormats[] = {
    {8, 1, imagerows::indexed8, false}, {15, 2, imagerows::rgb555, false},
    {16, 2, imagerows::rgb555, false},  {24, 3, imagerows::bgr, false},
    {32, 4, imagerows::bgra, true},
};

struct TgaHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool runLength = false;
    bool rightToLeft = false;
    bool topToBottom = false;
    const PixelFormat* format = nullptr;
    size_t colorMapOffset = 0;
    uint32_t colorMapLength = 0;  // entries; 0 without a colour map
    size_t pixelOffset = 0;
};

bool tooShort() {
    KSystem::logMessage("TGA: file is too short");
    return false;
}

// Checks the colour map's shape and that it lies inside the data.
bool readColorMap(std::span<const uint8_t> data, TgaHeader* header) {
    const uint32_t length = read16(data, 5);
    const uint32_t entryBits = data[7];
    if (length > kMaxColorMapLength) {
        KSystem::logMessage("TGA: unsupported color map length of %d entries", int(length));
        return false;
    }
    if (entryBits != kColorMapEntryBits) {
        KSystem::logMessage("TGA: unsupported color map entry size of %d bits", int(entryBits));
        return false;
    }
    const size_t bytes = size_t(length) * 3;
    if (bytes > data.size() - header->colorMapOffset) return tooShort();
    header->colorMapLength = length;
    header->pixelOffset = header->colorMapOffset + bytes;
    return true;
}

bool readHeader(std::span<const uint8_t> data, TgaHeader* header) {
    if (data.size() < kHeaderSize) return tooShort();
    header->colorMapOffset = kHeaderSize + data[0];
    if (header->colorMapOffset > data.size()) return tooShort();
    header->pixelOffset = header->colorMapOffset;
    if (data[1] != 0 && !readColorMap(data, header)) return false;
    header->runLength = (data[2] & kRunLengthType) != 0;
    header->width = read16(data, 12);
    header->height = read16(data, 14);
    header->rightToLeft = (data[17] & kRightToLeft) != 0;
    header->topToBottom = (data[17] & kTopToBottom) != 0;
    const uint32_t depth = data[16];
    for (const PixelFormat& format : kFormats) {
        if (format.depth == depth) header->format = &format;
    }
    if (header->format == nullptr) {
        KSystem::logMessage("TGA: unsupported pixel depth of %d", int(depth));
        return false;
    }
    return true;
}

void readPalette(std::span<const uint8_t> data, const TgaHeader& header, Palette* palette) {
    palette->fill(kOpaque);
    const uint8_t* entry = data.data() + header.colorMapOffset;
    for (uint32_t i = 0; i < header.colorMapLength; ++i, entry += 3) {
        (*palette)[i] = kOpaque | uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    }
}

// Where stored row `row` goes in the image.
uint32_t* rowPointer(const TgaHeader& header, uint32_t row, uint32_t* pixels) {
    const uint32_t y = header.topToBottom ? row : header.height - 1 - row;
    return pixels + size_t(y) * header.width;
}

void finishRow(const TgaHeader& header, uint32_t* out) {
    if (header.rightToLeft) std::reverse(out, out + header.width);
}

void convertRows(std::span<const uint8_t> data, const TgaHeader& header, const Palette& palette,
                 uint32_t* pixels) {
    const size_t stride = size_t(header.width) * header.format->bytes;
    const uint8_t* src = data.data() + header.pixelOffset;
    for (uint32_t row = 0; row < header.height; ++row, src += stride) {
        uint32_t* out = rowPointer(header, row, pixels);
        header.format->convert(src, out, header.width, palette);
        finishRow(header, out);
    }
}

bool endOfFile() {
    KSystem::logMessage("TGA: end of file met while decompressing");
    return false;
}

// One stored row of run-length packets: a byte with bit 7 set is a run of
// (n & 127) + 1 copies of the next pixel, otherwise that many literal pixels follow.
bool decodePacketRow(std::span<const uint8_t> data, const TgaHeader& header,
                     const Palette& palette, uint32_t row, size_t* at, uint32_t* out) {
    const PixelFormat& format = *header.format;
    for (uint32_t x = 0; x < header.width;) {
        if (*at >= data.size()) return endOfFile();
        const uint32_t packet = data[*at];
        const uint32_t length = (packet & 127) + 1;
        if (length > header.width - x) {
            KSystem::logMessage(
                "TGA: decompressing past the end of the current scanline at %d,%d; length was %d",
                int(x), int(row), int(length));
            return false;
        }
        const size_t bytes = (packet & 128) != 0 ? format.bytes : size_t(length) * format.bytes;
        if (bytes > data.size() - *at - 1) return endOfFile();
        const uint8_t* src = data.data() + *at + 1;
        if ((packet & 128) != 0) {
            format.convert(src, out + x, 1, palette);
            std::fill_n(out + x + 1, length - 1, out[x]);
        } else {
            format.convert(src, out + x, length, palette);
        }
        *at += 1 + bytes;
        x += length;
    }
    return true;
}

bool decodePackets(std::span<const uint8_t> data, const TgaHeader& header, const Palette& palette,
                   uint32_t* pixels) {
    size_t at = header.pixelOffset;
    for (uint32_t row = 0; row < header.height; ++row) {
        uint32_t* out = rowPointer(header, row, pixels);
        if (!decodePacketRow(data, header, palette, row, &at, out)) return false;
        finishRow(header, out);
    }
    return true;
}

class KImageHandlerTga : public KImageHandler {
public:
    // Without a pixel buffer only the header (and a plain image's length) is checked;
    // run-length data is checked while it is decoded.
    bool decode(std::span<const uint8_t> data, KImageInfo* info,
                std::span<uint32_t> pixels) override {
        TgaHeader header;
        if (!readHeader(data, &header) ||
            !imageFits("TGA", header.width, header.height, pixels)) {
            return false;
        }
        const uint64_t plainBytes = uint64_t(header.width) * header.height * header.format->bytes;
        if (!header.runLength && plainBytes > data.size() - header.pixelOffset) return tooShort();
        *info = {header.width, header.height, header.format->hasAlpha, true};
        if (pixels.empty()) return true;

        Palette palette;
        readPalette(data, header, &palette);
        if (header.runLength) return decodePackets(data, header, palette, pixels.data());
        convertRows(data, header, palette, pixels.data());
        return true;
    }
};

}  // namespace

KImageHandler& tgaImageHandler() {
    static KImageHandlerTga handler;
    return handler;
}
