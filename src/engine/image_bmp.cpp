// The BMP image handler: Windows bitmaps with the old 12-byte or the common info header.
//
// A file is the 14-byte file header ("BM", the pixel data's offset at byte 10),
// the info header, a palette and the pixel data. Stored rows run bottom to top
// unless the height is negative, and each is padded to a multiple of 4 bytes.
// Uncompressed and bit-field images are converted a row at a time by one row
// converter picked from kFormats; the lengths are checked once for the whole
// image, so the row loops run without checks. Run-length images (RLE8, RLE4)
// are walked packet by packet, each packet checked against the end of the data
// and clipped to the image.
//
// Palette images look their indices up in a table of 256 finished words. A
// palette stored shorter than its bit depth allows (the room between the info
// header and the pixel data decides) leaves the missing entries black and
// opaque, so a stray index can never read past the palette.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/image_handler.h"
#include "engine/image_rows.h"
#include "engine/ksystem.h"

namespace {

using imagerows::kOpaque;
using imagerows::load32;
using imagerows::Palette;
using imagerows::read16;
using imagerows::read32;
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kOldHeaderSize = 12;
constexpr uint32_t kCommonHeaderSize = 40;

enum Compression : uint32_t { kNone = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// Converts one stored row of `width` pixels.
using RowConverter = imagerows::Converter;

void rowIndexed1(const uint8_t* src, uint32_t* dst, uint32_t width, const Palette& palette) {
    for (uint32_t x = 0; x < width; ++x) dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
}

void rowIndexed4(const uint8_t* src, uint32_t* dst, uint32_t width, const Palette& palette) {
    uint32_t x = 0;
    for (; x + 2 <= width; x += 2, ++src) {
        dst[x] = palette[*src >> 4];
        dst[x + 1] = palette[*src & 15];
    }
    if (x < width) dst[x] = palette[*src >> 4];
}

void row565(const uint8_t* src, uint32_t* dst, uint32_t width, const Palette&) {
    for (uint32_t x = 0; x < width; ++x, src += 2) {
        const uint32_t v = src[0] | uint32_t(src[1]) << 8;
        dst[x] = kOpaque | expand5(v >> 11) << 16 | ((v >> 5) & 63) << 10 | expand5(v);
    }
}

// Bit fields R, G, B in the three high bytes: the low byte carries nothing.
void rowRgbx(const uint8_t* src, uint32_t* dst, uint32_t width, const Palette&) {
    for (uint32_t x = 0; x < width; ++x, src += 4) dst[x] = load32(src) >> 8 | kOpaque;
}

// One way of storing pixels that the handler reads. Bit-field entries also name
// their red, green and blue masks; RLE entries have no row converter.
struct PixelFormat {
    uint32_t compression;
    uint32_t bits;
    uint32_t red, green, blue;
    RowConverter convert;
    bool hasAlpha;
};

constexpr PixelFormat kFormats[] = {
    {kNone, 1, 0, 0, 0, rowIndexed1, false},
    {kNone, 4, 0, 0, 0, rowIndexed4, false},
    {kNone, 8, 0, 0, 0, imagerows::indexed8, false},
    {kNone, 16, 0, 0, 0, imagerows::rgb555, false},
    {kNone, 24, 0, 0, 0, imagerows::bgr, false},
    {kNone, 32, 0, 0, 0, imagerows::bgra, true},
    {kRle8, 8, 0, 0, 0, nullptr, false},
    {kRle4, 4, 0, 0, 0, nullptr, false},
    {kBitFields, 16, 0x7C00, 0x3E0, 0x1F, imagerows::rgb555, false},
    {kBitFields, 16, 0xF800, 0x7E0, 0x1F, row565, false},
    {kBitFields, 32, 0xFF0000, 0xFF00, 0xFF, imagerows::bgra, true},
    {kBitFields, 32, 0xFF000000, 0xFF0000, 0xFF00, rowRgbx, false},
};

// How the bit-depth message names each compression method.
constexpr const char* kMethodNames[] = {"uncompressed data", "RLE8 method", "RLE4 method",
                                        "bitfields method"};

struct BmpHeader {
    uint32_t pixelOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;
    uint32_t bits = 0;
    uint32_t compression = kNone;
    uint32_t masks[3] = {0, 0, 0};
    size_t paletteOffset = 0;
    size_t paletteEntrySize = 4;
};

bool headerTooShort() {
    KSystem::logMessage("BMP: header is cut short");
    return false;
}

bool readOldHeader(std::span<const uint8_t> data, BmpHeader* header) {
    if (data.size() < kFileHeaderSize + kOldHeaderSize) return headerTooShort();
    header->width = read16(data, 18);
    header->height = read16(data, 20);
    header->bits = read16(data, 24);
    header->paletteOffset = kFileHeaderSize + kOldHeaderSize;
    header->paletteEntrySize = 3;
    return true;
}

bool readCommonHeader(std::span<const uint8_t> data, uint32_t size, BmpHeader* header) {
    if (data.size() < kFileHeaderSize + kCommonHeaderSize) return headerTooShort();
    const int32_t width = int32_t(read32(data, 18));
    const int64_t height = int32_t(read32(data, 22));
    if (width < 0) {
        KSystem::logMessage("BMP: negative image width of %d", width);
        return false;
    }
    header->width = uint32_t(width);
    header->height = uint32_t(height < 0 ? -height : height);
    header->topDown = height < 0;
    header->bits = read16(data, 28);
    header->compression = read32(data, 30);
    header->paletteOffset = kFileHeaderSize + size_t(size);
    if (header->compression == kBitFields) {
        // The masks follow the first 40 bytes of the header, whatever its size.
        constexpr size_t kMasks = kFileHeaderSize + kCommonHeaderSize;
        if (data.size() < kMasks + 12) return headerTooShort();
        for (size_t i = 0; i < 3; ++i) header->masks[i] = read32(data, kMasks + 4 * i);
    }
    return true;
}

bool readHeader(std::span<const uint8_t> data, BmpHeader* header) {
    if (data.size() < kFileHeaderSize + 4) return headerTooShort();
    header->pixelOffset = read32(data, 10);
    const uint32_t size = read32(data, kFileHeaderSize);
    if (size == kOldHeaderSize) return readOldHeader(data, header);
    if (size >= kCommonHeaderSize) return readCommonHeader(data, size, header);
    KSystem::logMessage("BMP: unsupported info header size of %u bytes", size);
    return false;
}

// The table entry for the header's compression and depth, or null after logging why not.
const PixelFormat* findFormat(const BmpHeader& header) {
    if (header.compression >= std::size(kMethodNames)) {
        KSystem::logMessage("BMP: unsupported compression method %d", int(header.compression));
        return nullptr;
    }
    bool depthKnown = false;
    for (const PixelFormat& format : kFormats) {
        if (format.compression != header.compression || format.bits != header.bits) continue;
        depthKnown = true;
        if (format.compression != kBitFields ||
            (format.red == header.masks[0] && format.green == header.masks[1] &&
             format.blue == header.masks[2])) {
            return &format;
        }
    }
    if (depthKnown) {
        KSystem::logMessage("BMP: unsupported bit field masks");
    } else {
        KSystem::logMessage("BMP: unsupported bit depth of %d for %s", int(header.bits),
                            kMethodNames[header.compression]);
    }
    return nullptr;
}

// The palette as finished opaque words; entries the file does not hold stay black.
// Also gives the first entry raw (its fourth byte as alpha), which fills the
// background of run-length images.
void readPalette(std::span<const uint8_t> data, const BmpHeader& header, Palette* palette,
                 uint32_t* firstRaw) {
    palette->fill(kOpaque);
    *firstRaw = kOpaque;
    const size_t end = std::min<size_t>(data.size(), header.pixelOffset);
    if (header.paletteOffset >= end) return;
    const size_t stored = (end - header.paletteOffset) / header.paletteEntrySize;
    const size_t count = std::min<size_t>({stored, palette->size(), size_t(1) << header.bits});
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = data.data() + header.paletteOffset + i * header.paletteEntrySize;
        (*palette)[i] = kOpaque | uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    }
    if (count > 0 && header.paletteEntrySize == 4) *firstRaw = read32(data, header.paletteOffset);
}

// Bytes from the start of one stored row to the next: padded to 4 bytes.
uint64_t rowStride(const BmpHeader& header) {
    return (uint64_t(header.width) * header.bits + 31) / 32 * 4;
}

bool pixelDataTooShort() {
    KSystem::logMessage("BMP: pixel data is shorter than the image");
    return false;
}

// The last row needs only its pixels, not its padding.
bool pixelDataPresent(std::span<const uint8_t> data, const BmpHeader& header) {
    const uint64_t lastRow = (uint64_t(header.width) * header.bits + 7) / 8;
    const uint64_t needed = rowStride(header) * (header.height - 1) + lastRow;
    return header.pixelOffset <= data.size() && needed <= data.size() - header.pixelOffset;
}

void convertRows(std::span<const uint8_t> data, const BmpHeader& header, RowConverter convert,
                 const Palette& palette, uint32_t* pixels) {
    const size_t stride = size_t(rowStride(header));
    const uint8_t* first = data.data() + header.pixelOffset;
    for (uint32_t y = 0; y < header.height; ++y) {
        const uint32_t stored = header.topDown ? y : header.height - 1 - y;
        convert(first + size_t(stored) * stride, pixels + size_t(y) * header.width, header.width,
                palette);
    }
}

// Where the next run-length pixel goes. A line that is full stays current until
// more pixels come (so the usual end-of-line mark after a full line does not skip
// one); pixels beyond it carry on at the start of the next stored row, and
// nothing is written once the rows are used up.
class RleCursor {
public:
    RleCursor(uint32_t* pixels, const BmpHeader& header)
        : pixels_(pixels), width_(header.width), height_(header.height), topDown_(header.topDown) {
        setRow(0);
    }

    bool done() const { return out_ == nullptr; }
    void endLine() {
        x_ = 0;
        setRow(row_ + 1);
    }
    void move(uint32_t dx, uint32_t dy) {
        x_ += dx;
        setRow(row_ + dy);
    }

    // Writes `count` pixels, the i-th being colour(i).
    template <class Colour>
    void put(uint32_t count, Colour colour) {
        if (out_ != nullptr && x_ + count <= width_) {  // the usual case: inside the line
            for (uint32_t k = 0; k < count; ++k) out_[x_ + k] = colour(k);
            x_ += count;
            return;
        }
        for (uint32_t i = 0; i < count;) {
            if (x_ >= width_) {
                const uint64_t rows = x_ / width_;
                x_ %= width_;
                setRow(row_ + rows);
            }
            if (done()) return;
            const uint32_t n = uint32_t(std::min<uint64_t>(count - i, width_ - x_));
            for (uint32_t k = 0; k < n; ++k) out_[x_ + k] = colour(i + k);
            i += n;
            x_ += n;
        }
    }

private:
    void setRow(uint64_t row) {
        row_ = row;
        if (row >= height_) {
            out_ = nullptr;
            return;
        }
        const uint32_t y = topDown_ ? uint32_t(row) : height_ - 1 - uint32_t(row);
        out_ = pixels_ + size_t(y) * width_;
    }

    uint32_t* pixels_;
    uint32_t width_;
    uint32_t height_;
    bool topDown_;
    uint64_t x_ = 0;  // may pass the width after a move or a full line
    uint64_t row_ = 0;
    uint32_t* out_ = nullptr;  // the current row in the image; null once the rows are used up
};

// The run-length stream: a count above 0 repeats the next byte's colour(s); 0,0
// ends the line, 0,1 the image, 0,2,dx,dy moves; 0,n copies n literal indices
// padded to an even number of bytes. Data that ends without the end mark ends the
// image there; a packet cut short by the end of the data is dropped.
template <bool kNibbles>
void decodeRle(std::span<const uint8_t> data, const BmpHeader& header, const Palette& palette,
               uint32_t firstRaw, uint32_t* pixels) {
    std::fill_n(pixels, size_t(header.width) * header.height, firstRaw);
    RleCursor cursor(pixels, header);
    size_t at = header.pixelOffset;
    const size_t end = data.size();
    while (!cursor.done() && at + 2 <= end) {
        const uint32_t count = data[at];
        const uint32_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            const uint32_t colours[2] = {palette[kNibbles ? value >> 4 : value],
                                         palette[kNibbles ? value & 15 : value]};
            cursor.put(count, [&](uint32_t i) { return colours[i & 1]; });
        } else if (value == 0) {
            cursor.endLine();
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (at + 2 > end) return;
            cursor.move(data[at], data[at + 1]);
            at += 2;
        } else {
            const size_t bytes = kNibbles ? (value + 1) / 2 : value;
            if (bytes > end - at) return;
            const uint8_t* literal = data.data() + at;
            cursor.put(value, [&](uint32_t i) {
                return palette[kNibbles ? (literal[i >> 1] >> ((~i & 1) * 4)) & 15 : literal[i]];
            });
            at += (bytes + 1) & ~size_t(1);
        }
    }
}

class KImageHandlerBmp : public KImageHandler {
public:
    bool decode(std::span<const uint8_t> data, KImageInfo* info,
                std::span<uint32_t> pixels) override {
        if (data.size() < kFileHeaderSize || data[0] != 'B' || data[1] != 'M') return false;
        BmpHeader header;
        if (!readHeader(data, &header)) return false;
        const PixelFormat* format = findFormat(header);
        if (format == nullptr || !imageFits("BMP", header.width, header.height, pixels)) {
            return false;
        }
        const bool rle = format->convert == nullptr;
        if (rle ? header.pixelOffset > data.size() : !pixelDataPresent(data, header)) {
            return pixelDataTooShort();
        }
        *info = {header.width, header.height, format->hasAlpha, true};
        if (pixels.empty()) return true;

        Palette palette;
        uint32_t firstRaw;
        readPalette(data, header, &palette, &firstRaw);
        if (format->compression == kRle8) {
            decodeRle<false>(data, header, palette, firstRaw, pixels.data());
        } else if (format->compression == kRle4) {
            decodeRle<true>(data, header, palette, firstRaw, pixels.data());
        } else {
            convertRows(data, header, format->convert, palette, pixels.data());
        }
        return true;
    }
};

}  // namespace

KImageHandler& bmpImageHandler() {
    static KImageHandlerBmp handler;
    return handler;
}
