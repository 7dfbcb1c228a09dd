// The .cur reader: the icon directory, then a PNG or BMP image with its AND mask.
#include "engine/cursor_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/image_handler.h"
#include "engine/image_rows.h"

namespace {

using imagerows::read16;
using imagerows::read32;

// The directory header is three 16-bit fields: a zero, the type and the entry count, read at
// offsets 0, 2 and 4. The 16-byte entries follow it.
constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kIconType = 1;
constexpr uint32_t kCursorType = 2;
// chooseEntry measures each entry's distance from a 32 by 32 image.
constexpr int32_t kPreferredSize = 32;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One directory entry: where its image lies and its hot spot.
struct CursorEntry {
    int32_t width = 0, height = 0;
    int32_t hotspotX = 0, hotspotY = 0;  // -1: the image's centre
    uint32_t size = 0, offset = 0;
};

// The reason is stored and false returned, so a check and its failure fit in one `return
// fail(...)`.
bool fail(std::string* error, const char* reason) {
    *error = reason;
    return false;
}

// Bytes of one stored bitmap row, padded to 4 bytes.
size_t rowBytes(uint32_t bits, int32_t width) { return (size_t(width) * bits + 31) / 32 * 4; }

// An icon's entry holds its planes and bit count where a cursor's holds the hot
// spot; an icon points with its centre.
CursorEntry readEntry(std::span<const uint8_t> data, size_t at, bool icon) {
    CursorEntry entry;
    // A stored byte of 0 stands for 256, so byte 0 gives 256 and byte 48 gives 48.
    entry.width = data[at] == 0 ? 256 : data[at];
    entry.height = data[at + 1] == 0 ? 256 : data[at + 1];
    entry.hotspotX = icon ? -1 : int32_t(read16(data, at + 4));
    entry.hotspotY = icon ? -1 : int32_t(read16(data, at + 6));
    // Size and offset are not checked here; chooseEntry checks them for the chosen entry only.
    entry.size = read32(data, at + 8);
    entry.offset = read32(data, at + 12);
    return entry;
}

// The entry nearest the usual cursor size; the first of equally near ones.
bool chooseEntry(std::span<const uint8_t> data, CursorEntry* chosen, std::string* error) {
    if (data.size() < kDirectorySize) return fail(error, "the file is shorter than its header");
    const uint32_t type = read16(data, 2);
    if (read16(data, 0) != 0 || (type != kCursorType && type != kIconType)) {
        return fail(error, "not a cursor file");
    }
    const uint32_t count = read16(data, 4);
    if (count == 0) return fail(error, "the cursor file holds no image");
    // count is at most 65535 and the product is taken in size_t; three entries, for example, need
    // 6 + 48 = 54 bytes.
    if (data.size() < kDirectorySize + count * kEntrySize) {
        return fail(error, "the image directory is cut short");
    }
    const bool icon = type == kIconType;
    // The start value is never compared, because the first entry is always taken.
    int32_t bestDistance = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CursorEntry entry = readEntry(data, kDirectorySize + i * kEntrySize, icon);
        // A 48 by 48 entry lies 16 + 16 = 32 away and a 32 by 32 one 0 away; the strict `<` keeps
        // the earlier of two ties.
        const int32_t distance =
            std::abs(entry.width - kPreferredSize) + std::abs(entry.height - kPreferredSize);
        if (i == 0 || distance < bestDistance) {
            *chosen = entry;
            bestDistance = distance;
        }
    }
    // Offset and size are compared by subtraction so that their sum cannot overflow: with a
    // 100-byte file, offset 90 and size 20 fail because 20 > 10.
    if (chosen->offset > data.size() || chosen->size > data.size() - chosen->offset) {
        return fail(error, "the image lies outside the file");
    }
    return true;
}

bool sizeAccepted(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxCursorSize && height <= kMaxCursorSize;
}

bool decodePng(std::span<const uint8_t> bytes, KCursorImage* image, std::string* error) {
    KImageInfo info;
    // The first call passes no pixel buffer; the size it reports is checked before any buffer is
    // allocated, and the second call fills the pixels.
    if (!pngImageHandler().decode(bytes, &info, {})) {
        return fail(error, "the PNG image cannot be read");
    }
    if (!sizeAccepted(info.width, info.height)) return fail(error, "the image is too large");
    image->width = int32_t(info.width);
    image->height = int32_t(info.height);
    image->pixels.assign(size_t(info.width) * info.height, 0);
    if (!pngImageHandler().decode(bytes, &info, image->pixels)) {
        return fail(error, "the PNG image cannot be read");
    }
    return true;
}

// What the info header of a BMP image says and where its parts lie.
struct BitmapLayout {
    int32_t width = 0, height = 0;
    uint32_t bits = 0;
    size_t paletteAt = 0, paletteCount = 0;
    size_t colourAt = 0, colourRow = 0;
    size_t maskAt = 0, maskRow = 0;
    bool hasMask = false;
};

bool readLayout(std::span<const uint8_t> bytes, BitmapLayout* layout, std::string* error) {
    if (bytes.size() < kInfoHeaderSize) return fail(error, "the bitmap header is cut short");
    const uint32_t headerSize = read32(bytes, 0);
    // The palette begins right after the header, so a header longer than 40 bytes is skipped
    // whole.
    if (headerSize < kInfoHeaderSize || headerSize > bytes.size()) {
        return fail(error, "unknown bitmap header");
    }
    const auto width = int32_t(read32(bytes, 4));
    // A 32 by 32 cursor stores 64 here; an odd value is refused.
    const auto doubleHeight = int32_t(read32(bytes, 8));
    layout->bits = read16(bytes, 14);
    // The height counts the colour bitmap and the mask.
    if (!sizeAccepted(width, doubleHeight / 2) || doubleHeight % 2 != 0) {
        return fail(error, "the bitmap has an unusable size");
    }
    if (read32(bytes, 16) != 0) return fail(error, "compressed cursor bitmaps are not supported");
    const uint32_t bits = layout->bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return fail(error, "unsupported bits per pixel");
    }
    layout->width = width;
    layout->height = doubleHeight / 2;
    // A count of 0, or one not below the full palette, means the full palette: 8 bits with 16 used
    // gives 16 entries, and with 300 used gives 256. 24- and 32-bit images get no palette.
    const uint32_t used = read32(bytes, 32);
    const size_t fullPalette = bits <= 8 ? size_t(1) << bits : 0;
    layout->paletteCount = used != 0 && used < fullPalette ? used : fullPalette;
    layout->paletteAt = headerSize;
    layout->colourAt = headerSize + layout->paletteCount * 4;
    // Width 32 at 1 bit gives (32 + 31) / 32 * 4 = 4 bytes; width 5 at 24 bits gives 151 / 32 * 4
    // = 16 bytes.
    layout->colourRow = rowBytes(bits, width);
    layout->maskRow = rowBytes(1, width);
    layout->maskAt = layout->colourAt + layout->colourRow * size_t(layout->height);
    if (layout->colourAt > bytes.size() || layout->maskAt > bytes.size()) {
        return fail(error, "the colour bitmap is cut short");
    }
    // The mask rows follow the colour rows; a mask that does not fit whole counts as absent.
    layout->hasMask = layout->maskRow * size_t(layout->height) <= bytes.size() - layout->maskAt;
    // Only an image with its own alpha may leave the mask out.
    if (!layout->hasMask && bits != 32) return fail(error, "the AND mask is cut short");
    return true;
}

// The colour of pixel x of a stored row, opaque unless the image is 32-bit.
uint32_t colourAt(std::span<const uint8_t> bytes, const BitmapLayout& layout, const uint8_t* row,
                  int32_t x) {
    const uint32_t bits = layout.bits;
    // 32-bit pixels keep their stored alpha. For 24-bit pixels the third stored byte goes to bits
    // 16 to 23, the first to bits 0 to 7.
    if (bits == 32) return imagerows::load32(row + x * 4);
    if (bits == 24) return 0xFF000000u | row[x * 3 + 2] << 16 | row[x * 3 + 1] << 8 | row[x * 3];
    const uint32_t bit = uint32_t(x) * bits;
    // Pixels are packed high bits first: at 4 bits, x = 3 starts at bit 12, so byte 1 is shifted
    // by 8 - 4 - 4 = 0 and its low nibble is the index.
    const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    // An index past the palette gives opaque black.
    if (index >= layout.paletteCount) return 0xFF000000u;
    // Each palette entry is 4 bytes; its top byte is dropped and alpha is forced to 0xFF.
    return 0xFF000000u | (read32(bytes, layout.paletteAt + index * 4) & 0xFFFFFFu);
}

bool decodeBitmap(std::span<const uint8_t> bytes, KCursorImage* image, std::string* error) {
    BitmapLayout layout;
    if (!readLayout(bytes, &layout, error)) return false;
    image->width = layout.width;
    image->height = layout.height;
    image->pixels.assign(size_t(layout.width) * layout.height, 0);
    bool anyAlpha = false;
    for (int32_t y = 0; y < layout.height; ++y) {
        // Rows are stored bottom first.
        const uint8_t* row = bytes.data() + layout.colourAt + layout.colourRow * size_t(y);
        // Stored row y becomes output row height - 1 - y.
        uint32_t* out = &image->pixels[size_t(layout.height - 1 - y) * layout.width];
        for (int32_t x = 0; x < layout.width; ++x) {
            out[x] = colourAt(bytes, layout, row, x);
            anyAlpha = anyAlpha || (out[x] >> 24) != 0;
        }
    }
    // A 32-bit image whose alpha is zero everywhere is treated as having none, and its mask
    // decides instead.
    if (layout.bits == 32 && anyAlpha) return true;
    // Without alpha of its own the image is opaque where the mask bit is 0.
    for (int32_t y = 0; y < layout.height; ++y) {
        // The mask is null only for a 32-bit image without one; every pixel then becomes opaque.
        const uint8_t* mask = layout.hasMask
                                  ? bytes.data() + layout.maskAt + layout.maskRow * size_t(y)
                                  : nullptr;
        uint32_t* out = &image->pixels[size_t(layout.height - 1 - y) * layout.width];
        for (int32_t x = 0; x < layout.width; ++x) {
            // A mask bit of 1, read high bit first, makes the whole pixel 0.
            const bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1) != 0;
            out[x] = transparent ? 0 : out[x] | 0xFF000000u;
        }
    }
    return true;
}

}  // namespace

bool readCursorFile(std::span<const uint8_t> data, KCursorImage* image, std::string* error) {
    *image = KCursorImage();
    CursorEntry entry;
    if (!chooseEntry(data, &entry, error)) return false;
    // chooseEntry has checked that offset and size lie within the data.
    const std::span<const uint8_t> bytes = data.subspan(entry.offset, entry.size);
    const bool png = bytes.size() >= sizeof kPngSignature &&
                     std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
    if (!(png ? decodePng(bytes, image, error) : decodeBitmap(bytes, image, error))) {
        *image = KCursorImage();
        return false;
    }
    // Icons store -1, so their hot spot is the centre: 16 for a width of 32.
    const int32_t x = entry.hotspotX < 0 ? image->width / 2 : entry.hotspotX;
    const int32_t y = entry.hotspotY < 0 ? image->height / 2 : entry.hotspotY;
    // A stored hot spot outside the image is pulled to its edge: 40 on a 32-wide image gives 31.
    image->hotspotX = std::clamp(x, 0, image->width - 1);
    image->hotspotY = std::clamp(y, 0, image->height - 1);
    return true;
}
