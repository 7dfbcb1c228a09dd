// The .cur reader: hand-built cursors with BMP and PNG images, icons written by
// ImageMagick, damaged files, and loading cursors through the window without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cursor_file.h"
#include "engine/ksystem.h"
#include "engine/kwindow.h"
#include "engine/image_test_support.h"

namespace {

namespace fs = std::filesystem;

// ---- Building files by hand ----

void put16(std::string& out, uint32_t v) {
    // Writes the low 16 bits of `v` little-endian, low byte first, so 0x1234 becomes the bytes
    // 0x34, 0x12; any higher bits are dropped.
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    // Two 16-bit halves, low half first, give a 32-bit little-endian value: 0x01020304 becomes 04
    // 03 02 01.
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct DirectoryEntry {
    // Only the low byte of each is written, so a width of 256 lands in the file as 0.
    int32_t width, height;  // as the entry states them (256 written as 0)
    // Written into the two 16-bit fields after the colour count and reserved byte, where a cursor
    // directory keeps its hot spot.
    int32_t hotspotX, hotspotY;
    // Copied byte for byte after the whole directory, so it may hold a BMP body without file
    // header or a complete PNG.
    std::string image;
};

// An icon directory of `type` with its images after it.
std::string cursorFile(const std::vector<DirectoryEntry>& entries, uint32_t type = 2) {
    std::string out;
    // Reserved word, always 0; prefixing other bytes, as the "BM" case does, moves it and the type
    // out of place.
    put16(out, 0);
    // Type 2 marks a cursor; the damaged-file cases pass 3 to get a file the reader must refuse.
    put16(out, type);
    put16(out, uint32_t(entries.size()));
    // First image offset: the 6-byte header plus 16 bytes per entry. With one entry it is 22, the
    // `at` used by the damaged-file cases.
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const DirectoryEntry& e : entries) {
        // Only the low bytes go in, so a stated 256 becomes 0.
        out += char(e.width & 0xFF);
        out += char(e.height & 0xFF);
        // Colour count and reserved byte, both left at zero.
        out += '\0';
        out += '\0';
        put16(out, uint32_t(e.hotspotX));
        put16(out, uint32_t(e.hotspotY));
        // Size at entry byte 8 and offset at entry byte 12; with one entry these sit at file
        // offsets 14 and 18, which the damaged-file cases patch.
        put32(out, uint32_t(e.image.size()));
        put32(out, offset);
        // Offsets accumulate, so the images follow one another in directory order with no gaps.
        offset += uint32_t(e.image.size());
    }
    for (const DirectoryEntry& e : entries) out += e.image;
    return out;
}

// A cursor's BMP image: `values` are palette indices (1, 4, 8 bits) or 0xAARRGGBB
// colours, rows top to bottom; `mask` rows of '0' and '1' (empty: no mask).
std::string bitmap(int32_t width, int32_t height, uint32_t bits,
                   const std::vector<uint32_t>& palette, const std::vector<uint32_t>& values,
                   const std::vector<std::string>& mask) {
    std::string out;
    // A 40-byte info header; its fields start at 0 size, 4 width, 8 height, 14 bits, 16
    // compression, the offsets the damaged-file cases patch.
    put32(out, 40);
    put32(out, uint32_t(width));
    // Twice the height, because the colour rows and the AND mask rows are stacked in one image.
    put32(out, uint32_t(height * 2));
    put16(out, 1);
    put16(out, bits);
    // Compression 0, uncompressed; the damaged-file case writes 1 here for run-length.
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // Colours-used equals the palette length, so a short palette (three entries for 8 bits) stays
    // short in the file.
    put32(out, uint32_t(palette.size()));
    put32(out, 0);
    // Each entry is stored little-endian with its top byte cleared, giving blue, green, red, 0 in
    // the file.
    for (uint32_t colour : palette) put32(out, colour & 0xFFFFFF);
    // Every row, colour or mask, is padded to a multiple of 4 bytes; 3 pixels at 24 bits take 9
    // bytes and are padded to 12.
    const auto padded = [](std::string row) {
        while (row.size() % 4) row += '\0';
        return row;
    };
    // Rows are written bottom-up, last row of `values` first.
    for (int32_t y = height - 1; y >= 0; --y) {
        // Bytes per unpadded row round up: 3 pixels at 4 bits need 12 bits, so 2 bytes.
        std::string row((size_t(width) * bits + 7) / 8, '\0');
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = values[size_t(y) * width + x];
            if (bits == 32) {
                // The whole 0xAARRGGBB word goes out little-endian as blue, green, red, alpha.
                for (int i = 0; i < 4; ++i) row[size_t(x) * 4 + i] = char(v >> (8 * i));
            } else if (bits == 24) {
                // The alpha byte is left out, so 24-bit pixels carry no transparency of their own.
                for (int i = 0; i < 3; ++i) row[size_t(x) * 3 + i] = char(v >> (8 * i));
            } else {
                const uint32_t bit = uint32_t(x) * bits;
                // Indices are packed from the high bits down: at 4 bits, x = 1 gives bit 4 and a
                // shift of 0, the low nibble of byte 0; at 1 bit, x = 8 reaches bit 7 of byte 1.
                // Indices are not masked, so each must fit in `bits`.
                row[bit / 8] = char(uint8_t(row[bit / 8]) | v << (8 - bits - bit % 8));
            }
        }
        out += padded(row);
    }
    // The AND mask is also bottom-up, one bit per pixel, and is omitted completely when `mask` is
    // empty.
    for (int32_t y = height - 1; y >= 0 && !mask.empty(); --y) {
        std::string row((size_t(width) + 7) / 8, '\0');
        for (int32_t x = 0; x < width; ++x) {
            // In the cases below, a '1' bit marks a pixel the reader should return as transparent
            // when the colour data has no alpha.
            if (mask[size_t(y)][size_t(x)] == '1') row[size_t(x) / 8] |= char(0x80 >> (x % 8));
        }
        out += padded(row);
    }
    return out;
}

struct Read {
    bool ok = false;
    KCursorImage image;
    std::string error;
};

// Wraps the string's bytes in a span so the tests can feed the reader literal text and truncated
// copies.
Read readCursor(const std::string& bytes) {
    Read result;
    result.ok = readCursorFile(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &result.image,
        &result.error);
    return result;
}

// Colours as 0xAARRGGBB, the layout the reader's pixels are compared in; kClear is a transparent
// pixel with every channel zero.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kClear = 0;

// ---- BMP images ----

struct BitmapCase {
    const char* name;
    int32_t width, height;
    uint32_t bits;
    std::vector<uint32_t> palette, values;
    std::vector<std::string> mask;
    std::vector<uint32_t> expected;
};

const BitmapCase kBitmapCases[] = {
    {"32 bits with alpha: the mask is ignored", 2, 2, 32, {},
     {0x80FF0000, kGreen, 0x000000FF, kWhite}, {"11", "11"},
     {0x80FF0000, kGreen, 0x000000FF, kWhite}},
    {"32 bits without alpha: the mask decides", 2, 2, 32, {},
     {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF}, {"01", "10"},
     {kRed, kClear, kClear, kWhite}},
    {"32 bits without alpha or mask: opaque", 1, 1, 32, {}, {0x00123456}, {}, {0xFF123456}},
    {"24 bits, rows padded", 3, 2, 24, {}, {kRed, kGreen, kBlue, kWhite, kBlack, kRed},
     {"000", "100"}, {kRed, kGreen, kBlue, kClear, kBlack, kRed}},
    {"8 bits, short palette: a stray index is black", 3, 1, 8, {kRed, kGreen, kBlue}, {2, 0, 7},
     {"000"}, {kBlue, kRed, kBlack}},
    {"4 bits, odd width", 3, 2, 4, {kRed, kGreen, kBlue}, {0, 1, 2, 2, 1, 0}, {"001", "000"},
     {kRed, kGreen, kClear, kBlue, kGreen, kRed}},
    {"1 bit across a byte", 9, 2, 1, {kBlack, kWhite},
     {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {"000000000", "100000001"},
     {kWhite, kBlack, kWhite, kBlack, kWhite, kBlack, kWhite, kBlack, kWhite, kClear, kBlack,
      kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kClear}},
};

// Each case is wrapped as a one-image cursor whose hot spot is its bottom-right pixel, inside the
// image, so no clamping applies.
TEST(CursorFile, BitmapImagesWithTheirMasks) {
    for (const BitmapCase& c : kBitmapCases) {
        SCOPED_TRACE(c.name);
        const std::string image = bitmap(c.width, c.height, c.bits, c.palette, c.values, c.mask);
        const Read read =
            readCursor(cursorFile({{c.width, c.height, c.width - 1, c.height - 1, image}}));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.image.width, c.width);
        EXPECT_EQ(read.image.height, c.height);
        EXPECT_EQ(read.image.hotspotX, c.width - 1);
        EXPECT_EQ(read.image.hotspotY, c.height - 1);
        // The test demands an empty string from firstDifference, so every pixel has to agree.
        EXPECT_EQ(imagetest::firstDifference(read.image.pixels, c.expected), "");
    }
}

TEST(CursorFile, PngImageInside) {
    const fs::path folder = imagetest::workFolder();
    const fs::path raw = folder / "cursor_inside.rgba";
    const fs::path png = folder / "cursor_inside.png";
    // Red, blue, red / red, red, half-transparent green, as R, G, B, A bytes.
    testfiles::writeBytes(raw, std::string("\xFF\0\0\xFF\0\0\xFF\xFF\xFF\0\0\xFF"
                                           "\xFF\0\0\xFF\xFF\0\0\xFF\0\xFF\0\x80",
                                           24));
    // ImageMagick turns the raw RGBA into a 32-bit PNG, which is embedded as the entry's image
    // unchanged.
    ASSERT_TRUE(imagetest::magick("-size 3x2 -depth 8 rgba:'" + raw.string() + "' png32:'" +
                                  png.string() + "'"));
    const Read read = readCursor(cursorFile({{3, 2, 2, 1, imagetest::readBytes(png)}}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.image.hotspotX, 2);
    EXPECT_EQ(read.image.hotspotY, 1);
    // The half-transparent green shows that PNG alpha lands in the top byte, as 0x80.
    EXPECT_EQ(imagetest::firstDifference(read.image.pixels,
                                         {kRed, kBlue, kRed, kRed, kRed, 0x8000FF00}),
              "");
}

TEST(CursorFile, TakesTheImageNearestTheUsualSize) {
    const auto solid = [](int32_t size, uint32_t colour) {
        return bitmap(size, size, 32, {}, std::vector<uint32_t>(size_t(size) * size, colour),
                      {});
    };
    // Entries of 48, 32 and 16 pixels; the 32×32 one is expected even though it is listed second,
    // and its own hot spot (5, 6) must come with it.
    const Read read = readCursor(cursorFile(
        {{48, 48, 0, 0, solid(48, kRed)}, {32, 32, 5, 6, solid(32, kGreen)},
         {16, 16, 0, 0, solid(16, kBlue)}}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.image.width, 32);
    EXPECT_EQ(read.image.pixels[0], kGreen);
    EXPECT_EQ(read.image.hotspotX, 5);
    EXPECT_EQ(read.image.hotspotY, 6);
}

TEST(CursorFile, HotSpotOutsideTheImageMovesToItsEdge) {
    const std::string image = bitmap(2, 2, 32, {}, {kRed, kRed, kRed, kRed}, {});
    // A hot spot at (40, 7) on a 2×2 image is expected to move to (1, 1), the last pixel in each
    // direction.
    const Read read = readCursor(cursorFile({{2, 2, 40, 7, image}}));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.image.hotspotX, 1);
    EXPECT_EQ(read.image.hotspotY, 1);
}

// ---- Files written by ImageMagick (icons: they point with their centre) ----

struct MagickCase {
    const char* name;
    // The arguments end in an output format prefix such as png32:, so the quoted output path is
    // appended straight after them.
    const char* source;  // convert arguments making the source image
    int32_t width, height;
};

const MagickCase kMagickCases[] = {
    {"small image, stored as a 32-bit bitmap", "-size 5x3 xc:yellow -fill '#123456' -draw "
                                               "'point 2,1' png32:",
     5, 3},
    {"two colours, stored as a 1-bit bitmap", "-size 40x20 xc:white -fill black -draw "
                                              "'rectangle 3,2 20,9' png24:",
     40, 20},
    {"largest size, stored as PNG", "-size 256x256 gradient:red-blue png32:", 256, 256},
};

TEST(CursorFile, IconsWrittenByImageMagick) {
    const fs::path folder = imagetest::workFolder();
    for (const MagickCase& c : kMagickCases) {
        SCOPED_TRACE(c.name);
        const fs::path source = folder / "magick_source.png";
        const fs::path icon = folder / "magick.ico";
        ASSERT_TRUE(imagetest::magick(std::string(c.source) + "'" + source.string() + "'"));
        // A second run turns the PNG into an .ico with ImageMagick's defaults.
        ASSERT_TRUE(imagetest::magick("'" + source.string() + "' '" + icon.string() + "'"));
        const imagetest::Pixels expected = imagetest::magickPixels(source);
        ASSERT_EQ(expected.width, uint32_t(c.width));
        const Read read = readCursor(imagetest::readBytes(icon));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.image.width, c.width);
        EXPECT_EQ(read.image.height, c.height);
        // An icon directory has no hot spot, so the reader is expected to use the centre: 5×3
        // gives (2, 1).
        EXPECT_EQ(read.image.hotspotX, c.width / 2);
        EXPECT_EQ(read.image.hotspotY, c.height / 2);
        EXPECT_EQ(imagetest::firstDifference(read.image.pixels, expected.words), "");
    }
}

TEST(CursorFile, ImageMagicksIconMadeACursor) {
    const fs::path folder = imagetest::workFolder();
    const fs::path icon = folder / "several.ico";
    ASSERT_TRUE(imagetest::magick("-size 16x16 xc:lime -size 64x64 xc:red '" + icon.string() +
                                  "'"));
    std::string bytes = imagetest::readBytes(icon);
    // The 6-byte header and two 16-byte entries end at byte 38, so both entries can be patched.
    ASSERT_GT(bytes.size(), 38u);
    // Type 2 and a hot spot (3, 4) in both entries.
    bytes[2] = 2;
    // Entries begin at 6 and 22; their bytes 4 to 7 hold the hot spot as two little-endian 16-bit
    // values, here 3 and 4.
    for (size_t entry : {6u, 22u}) {
        bytes[entry + 4] = 3;
        bytes[entry + 5] = 0;
        bytes[entry + 6] = 4;
        bytes[entry + 7] = 0;
    }
    const Read read = readCursor(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    // The 16×16 image is expected, and ImageMagick's lime is the kGreen constant.
    EXPECT_EQ(read.image.width, 16);
    EXPECT_EQ(read.image.pixels[0], kGreen);
    EXPECT_EQ(read.image.hotspotX, 3);
    EXPECT_EQ(read.image.hotspotY, 4);
}

// ---- Damaged files ----

std::string patched(std::string bytes, size_t at, uint32_t value32) {
    // Overwrites four bytes at `at` with a little-endian 32-bit value, on a copy of the file.
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(value32 >> (8 * i));
    return bytes;
}

TEST(CursorFile, DamagedFilesGiveAReason) {
    const std::string image = bitmap(2, 2, 24, {}, {kRed, kRed, kRed, kRed}, {"00", "00"});
    const std::string good = cursorFile({{2, 2, 0, 0, image}});
    // The header is 6 bytes and one entry 16, so the info header starts at 22.
    const size_t at = 6 + 16;  // the image's info header
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "the file is shorter than its header"},
        {"a bitmap file", "BM" + good, "not a cursor file"},
        {"type 3", cursorFile({{2, 2, 0, 0, image}}, 3), "not a cursor file"},
        {"no images", cursorFile({}), "the cursor file holds no image"},
        {"directory cut short", good.substr(0, 12), "the image directory is cut short"},
        {"image beyond the end", patched(good, 18, 1000), "the image lies outside the file"},
        {"image longer than the file", patched(good, 14, 1000), "the image lies outside the file"},
        {"bitmap header cut short", cursorFile({{2, 2, 0, 0, image.substr(0, 30)}}),
         "the bitmap header is cut short"},
        {"unknown header size", patched(good, at, 12), "unknown bitmap header"},
        {"header larger than the image", patched(good, at, 4000), "unknown bitmap header"},
        {"zero width", patched(good, at + 4, 0), "the bitmap has an unusable size"},
        {"odd height", patched(good, at + 8, 3), "the bitmap has an unusable size"},
        {"negative height", patched(good, at + 8, uint32_t(-4)), "the bitmap has an unusable size"},
        {"too wide", patched(good, at + 4, 257), "the bitmap has an unusable size"},
        {"16 bits", patched(good, at + 14, 16), "unsupported bits per pixel"},
        {"run-length compressed", patched(good, at + 16, 1),
         "compressed cursor bitmaps are not supported"},
        {"colour bitmap cut short", cursorFile({{2, 2, 0, 0, image.substr(0, 44)}}),
         "the colour bitmap is cut short"},
        {"mask cut short", cursorFile({{2, 2, 0, 0, image.substr(0, image.size() - 2)}}),
         "the AND mask is cut short"},
        {"not a PNG after the signature",
         cursorFile({{2, 2, 0, 0, std::string("\x89PNG\r\n\x1A\n", 8) + "garbage"}}),
         "the PNG image cannot be read"},
    };
    // The undamaged file must read, so every failure below comes from its damage alone.
    ASSERT_TRUE(readCursor(good).ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readCursor(c.bytes);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.error, c.reason);
        // A failed read must also leave the image empty with zero width.
        EXPECT_TRUE(read.image.pixels.empty());
        EXPECT_EQ(read.image.width, 0);
    }
}

TEST(CursorFile, EveryTruncationFailsCleanly) {
    const fs::path folder = imagetest::workFolder();
    const fs::path png = folder / "truncated.png";
    ASSERT_TRUE(imagetest::magick("-size 4x4 xc:red png32:'" + png.string() + "'"));
    const std::string files[] = {
        cursorFile({{3, 2, 0, 0,
                     bitmap(3, 2, 4, {kRed, kBlue}, {0, 1, 0, 1, 0, 1}, {"000", "010"})}}),
        cursorFile({{4, 4, 1, 1, imagetest::readBytes(png)}}),
    };
    for (const std::string& file : files) {
        ASSERT_TRUE(readCursor(file).ok);
        // Every prefix shorter than the whole file, down to zero bytes, must fail; the stated
        // image size and offset always reach the file's last byte.
        for (size_t length = 0; length < file.size(); ++length) {
            EXPECT_FALSE(readCursor(file.substr(0, length)).ok) << "cut at " << length;
        }
    }
}

// ---- Through the window ----

bool logged(const std::string& line) {
    return KSystem::logCapture().find(line) != std::string::npos;
}

TEST(CursorLoading, MissingOrDamagedFilesGiveNoCursorAndALogLine) {
    const fs::path folder = imagetest::workFolder() / "cursors";
    fs::create_directories(folder);
    testfiles::writeBytes(folder / "damaged.cur", "not a cursor");
    const std::string image = bitmap(2, 2, 32, {}, {kRed, kRed, kRed, kRed}, {});
    // Stored with mixed-case name and extension; it is asked for in lower case further down.
    testfiles::writeBytes(folder / "Pointer_Hand.CUR", cursorFile({{2, 2, 0, 0, image}}));
    // A window on the null backend, without a display.
    KWindow window(nullWindowBackend());
    ASSERT_TRUE(window.create(1280, 768, 1280, 768, "Cursors", 160));

    KSystem::clearLogCapture();
    const std::string missing = (folder / "missing.cur").string();
    EXPECT_EQ(window.loadCursor(missing.c_str()), nullptr);
    // A missing file returns null and leaves a warning naming the path.
    EXPECT_TRUE(logged("OpenGL: cursor file '" + missing + "' not found, WARNING"));

    KSystem::clearLogCapture();
    const std::string damaged = (folder / "damaged.cur").string();
    EXPECT_EQ(window.loadCursor(damaged.c_str()), nullptr);
    EXPECT_TRUE(logged("OpenGL: cursor file '" + damaged +
                       "' cannot be used: not a cursor file, WARNING"));

    // Found whatever the letter case, and read; without a display there is no cursor.
    KSystem::clearLogCapture();
    const std::string other = (folder / "pointer_hand.cur").string();
    // The file is found and read, yet the null backend gives no cursor, and nothing is logged,
    // which tells this case apart from the two above.
    EXPECT_EQ(window.loadCursor(other.c_str()), nullptr);
    EXPECT_EQ(KSystem::logCapture(), "");
}

}  // namespace
