// TGA decoding compared with ImageMagick's: colour-mapped and true-colour files in every
// orientation, plain and run-length, 15/16-bit files made by hand, and damaged files.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/image_test_support.h"

namespace {

using namespace imagetest;

// Two bytes, low byte first, from the low 16 bits of v: le16(257) is "\x01\x01", and values past
// 65535 lose their high bits.
std::string le16(uint32_t v) { return {char(v & 255), char(v >> 8 & 255)}; }

// A TGA file: header, ID field, colour map (B, G, R entries), pixel bytes.
struct TgaParts {
    // Image type, written to header byte 2. The tests use 1, 2 and 3 for plain files and 9, 10 and
    // 11 for their run-length forms.
    uint8_t type;
    uint16_t width;
    uint16_t height;
    // Bits per pixel, written to header byte 16.
    uint8_t depth;
    // Header byte 17. 0x20 stores rows top to bottom, 0x10 stores pixels right to left, and the
    // low bits count alpha bits (0x08 for the 32-bit files).
    uint8_t descriptor = 0;
    // Three bytes per entry. Its size over 3 becomes the entry count, and an empty map writes map
    // type 0 and entry size 0.
    std::string colorMap = {};
    std::string pixels = {};
    std::string id = {};
};

// Lays out the 18-byte header at the fixed offsets that the damaged-file cases patch: 0 ID length,
// 1 map type, 2 image type, 5 map length, 7 map entry size, 12 width, 14 height, 16 depth, 17
// descriptor. Bytes 3-4 and 8-11 stay zero.
std::string tgaBytes(const TgaParts& s) {
    std::string out = {char(s.id.size()), char(s.colorMap.empty() ? 0 : 1), char(s.type), 0, 0};
    out += le16(uint32_t(s.colorMap.size() / 3)) + char(s.colorMap.empty() ? 0 : 24);
    out += std::string(4, '\0') + le16(s.width) + le16(s.height) + char(s.depth) +
           char(s.descriptor);
    // The ID field, map and pixels follow the header in that order. Pixel data therefore starts at
    // 18 + ID length + 3 × entries, which is 18 + 8 + 9 = 35 in the ID-field case below.
    return out + s.id + s.colorMap + s.pixels;
}

class Tga : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(makePlasmaSources());
    }
    // ImageMagick reads TGA rows in stored order and only records the orientation;
    // -auto-orient applies it.
    static Pixels theirs(const std::string& file) {
        // The reference goes to file + ".miff" beside the TGA, so each call overwrites the
        // reference from the previous case with the same name.
        EXPECT_TRUE(magick(quotedPath(file) + " -auto-orient " + quotedPath(file + ".miff")));
        return magickPixels(workPath(file + ".miff"));
    }
};

// Each case asks ImageMagick to write a TGA, then checks header bytes 2, 16 and 17 before
// comparing pixels, so the case really covers the type, depth and orientation it names.
TEST_F(Tga, MatchesImageMagickInEveryFormatItWrites) {
    struct Case {
        const char* input;
        const char* options;
        const char* file;
        uint8_t type, depth, descriptor;
    };
    const Case cases[] = {
        {"source.png", "-colors 200 -type palette", "cm.tga", 1, 8, 0x00},
        {"source.png", "-colors 200 -type palette -compress RLE", "rcm.tga", 9, 8, 0x00},
        {"source.png", "-type truecolor", "t24.tga", 2, 24, 0x00},
        {"source.png", "-orient TopLeft", "tl.tga", 2, 24, 0x20},
        {"source.png", "-orient TopRight", "tr.tga", 2, 24, 0x30},
        {"source.png", "-orient BottomRight", "br.tga", 2, 24, 0x10},
        {"alpha.png", "", "t32.tga", 2, 32, 0x08},
        {"source.png", "-compress RLE", "r24.tga", 10, 24, 0x00},
        {"source.png", "-compress RLE -orient TopRight", "r24tr.tga", 10, 24, 0x30},
        {"alpha.png", "-compress RLE -orient TopLeft", "r32tl.tga", 10, 32, 0x28},
        {"alpha.png", "-compress RLE -orient BottomRight", "r32br.tga", 10, 32, 0x18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(magick(quotedPath(c.input) + " " + c.options + " " + quotedPath(c.file)));
        const std::string bytes = readBytes(workPath(c.file));
        ASSERT_EQ(uint8_t(bytes[2]), c.type);
        ASSERT_EQ(uint8_t(bytes[16]), c.depth);
        ASSERT_EQ(uint8_t(bytes[17]), c.descriptor);

        const Decoded ours = decodeFile(workPath(c.file));
        ASSERT_TRUE(ours.ok) << ours.log;
        const Pixels expected = theirs(c.file);
        // Every case expects 37x23, whatever its orientation or source image.
        EXPECT_EQ(ours.info.width, 37u);
        EXPECT_EQ(ours.info.height, 23u);
        // Only the 32-bit files are expected to carry alpha; 24-bit and colour-mapped files report
        // none.
        EXPECT_EQ(ours.info.hasAlpha, c.depth == 32);
        // Expected for the run-length files too.
        EXPECT_TRUE(ours.info.uncompressed);
        // firstDifference gives an empty string when the two pixel lists agree; otherwise the
        // failing check prints its text.
        EXPECT_EQ(firstDifference(ours.words, expected.words), "");
    }
}

// 15 and 16-bit pixels: 5-5-5 shifted (ImageMagick scales, so its channels are
// taken back to their stored 5 bits), the top bit ignored, alpha always 255.
TEST_F(Tga, FifteenAndSixteenBitsAreShifted) {
    // Chosen channel by channel: 0x7FFF has all three at 31, 0x8000 only the ignored top bit,
    // 0x7C00, 0x03E0 and 0x001F red, green and blue alone, 0xFFFF every bit, and 0x4210 each
    // channel at 16 (0xFF808080).
    const uint32_t words[] = {0x7FFF, 0x8000, 0x7C00, 0x03E0, 0x001F, 0x1234, 0xFFFF, 0x4210};
    // Two rows of four pixels, 16 bytes, each word written low byte first.
    std::string plain;
    for (uint32_t w : words) plain += le16(w);
    // Rows of a run of two and a literal of two, then a literal of one and a run of three.
    const std::string packed = "\x81" + le16(0x7FFF) + "\x01" + plain.substr(4, 4) +
                               std::string(1, '\0') + plain.substr(8, 2) + "\x82" + le16(0x1234);
    struct Case {
        const char* what;
        TgaParts parts;
        std::vector<uint32_t> expected;  // 0 where ImageMagick's decoding decides
    };
    // A packet header with its top bit set repeats the next pixel (low seven bits + 1) times;
    // otherwise that many literal pixels follow. So 0x81 gives two 0x7FFF, 0x01 gives 0x7C00 and
    // 0x03E0, 0x00 gives 0x001F, and 0x82 gives three 0x1234, whose red 4, green 17 and blue 20
    // shift to 0xFF2088A0.
    const Case cases[] = {
        {"16 bits", {2, 4, 2, 16, 0x20, {}, plain},
         {0xFFF8F8F8, 0xFF000000, 0xFFF80000, 0xFF00F800, 0xFF0000F8, 0, 0xFFF8F8F8, 0xFF808080}},
        {"15 bits, bottom-up", {2, 4, 2, 15, 0x00, {}, plain}, {}},
        {"16 bits, right to left", {2, 4, 2, 16, 0x30, {}, plain}, {}},
        {"16 bits, run-length", {10, 4, 2, 16, 0x20, {}, packed},
         {0xFFF8F8F8, 0xFFF8F8F8, 0xFFF80000, 0xFF00F800, 0xFF0000F8, 0xFF2088A0, 0xFF2088A0,
          0xFF2088A0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses one file name, since theirs() converts from a path and writes its
        // reference beside it.
        writeBytes(workPath("x16.tga"), tgaBytes(c.parts));
        const Decoded ours = decodeFile(workPath("x16.tga"));
        ASSERT_TRUE(ours.ok) << ours.log;
        // The top bit never becomes alpha, not even in the 16-bit cases with 0x8000 and 0xFFFF.
        EXPECT_FALSE(ours.info.hasAlpha);
        std::vector<uint32_t> expected;
        for (uint32_t w : theirs("x16.tga").words) {
            uint32_t word = 0xFF000000;
            // Rounds ImageMagick's 8-bit channel back to 5 bits and shifts it to the top of the
            // byte. 255 gives (7905 + 127) / 255 = 31, so 0xF8; 132 gives 4219 / 255 = 16, so
            // 0x80. Alpha is forced to 255.
            for (int at : {0, 8, 16}) word |= ((w >> at & 255) * 31 + 127) / 255 << 3 << at;
            expected.push_back(word);
        }
        EXPECT_EQ(firstDifference(ours.words, expected), "");
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Spot checks of the known values on top of the comparison, so both decoders agreeing
            // on a wrong value still fails.
            if (c.expected[i] != 0) {
                EXPECT_EQ(ours.words[i], c.expected[i]) << i;
            }
        }
    }
}

// Packets of every kind and depth, made by hand, against ImageMagick's reading.
TEST_F(Tga, RunLengthPacketsMatchImageMagick) {
    // Three entries, each in blue, green, red order.
    const std::string map = "\x10\x20\x30\x40\x50\x60\x70\x80\x90";
    struct Case {
        const char* what;
        TgaParts parts;
    };
    // The byte strings hold zero bytes, so their lengths are given explicitly instead of stopping
    // at the first NUL. In the first case 0x82 repeats index 1 three times and 0x02 lists indices
    // 0, 1, 2, filling the 3x2 image.
    const Case cases[] = {
        {"indices, runs and literals",
         {9, 3, 2, 8, 0x00, map, std::string("\x82\x01\x02\x00\x01\x02", 6)}},
        {"24 bits, one run a row, right to left",
         {10, 2, 2, 24, 0x10, {}, std::string("\x81\x01\x02\x03\x00\x04\x05\x06\x00\x07\x08\x09", 12)}},
        {"32 bits, literal rows top to bottom",
         {10, 2, 2, 32, 0x28, {},
          std::string("\x01\x01\x02\x03\x04\x05\x06\x07\x08\x81\x09\x0A\x0B\x0C", 14)}},
        {"an ID field before the colour map",
         {9, 2, 1, 8, 0x20, map, std::string("\x01\x02\x00", 3), "image id"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(workPath("hand.tga"), tgaBytes(c.parts));
        const Decoded ours = decodeFile(workPath("hand.tga"));
        ASSERT_TRUE(ours.ok) << ours.log;
        // Compared only with ImageMagick, since these cases carry no fixed expected values.
        EXPECT_EQ(firstDifference(ours.words, theirs("hand.tga").words), "");
    }
}

// Indices the colour map does not reach come out black and opaque.
TEST_F(Tga, IndicesPastTheColorMapAreBlack) {
    // Four indices against a map of two entries: 0 and 1 are in the map, 2 and 255 are past it.
    const std::string indices = std::string("\x00\x01\x02\xFF", 4);
    const std::vector<uint32_t> black = {0xFF000000, 0xFF000000};
    struct Case {
        const char* what;
        TgaParts parts;
        std::vector<uint32_t> expected;
    };
    // The first entry's bytes 10 20 30 must come out as 0xFF302010, so entries are read as blue,
    // green, red into a word with alpha on top.
    const Case cases[] = {
        {"a map of two entries", {1, 4, 1, 8, 0x20, "\x10\x20\x30\x40\x50\x60", indices},
         {0xFF302010, 0xFF605040, 0xFF000000, 0xFF000000}},
        {"no map at all", {3, 2, 1, 8, 0x20, {}, "\x05\x80"}, black},
        {"no map, run-length", {11, 2, 1, 8, 0x20, {}, "\x81\x7F"}, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Decodes straight from memory; the results are fixed, so no ImageMagick reference is
        // made.
        const Decoded ours = decodeBytes("x.tga", tgaBytes(c.parts));
        ASSERT_TRUE(ours.ok) << ours.log;
        EXPECT_EQ(firstDifference(ours.words, c.expected), "");
    }
}

// Each damaged file must fail and log exactly one line, which ends in its message after ": ".
TEST_F(Tga, BadFilesFailWithTheirReason) {
    // A valid 2x2 24-bit file of 30 bytes (18 header + 12 pixel) that the patched cases start
    // from.
    const std::string rgb = tgaBytes({2, 2, 2, 24, 0, {}, std::string(12, '\x33')});
    // Overwrites with.size() bytes in place from offset at, so the length of the file stays the
    // same.
    auto patched = [](std::string bytes, size_t at, std::string with) {
        return bytes.replace(at, with.size(), with);
    };
    // A valid 2x1 colour-mapped file of 26 bytes: 18 header, 6 map bytes for two entries, 2
    // indices.
    const std::string mapped = tgaBytes({1, 2, 1, 8, 0, "\x10\x20\x30\x40\x50\x60", std::string("\x01\x00", 2)});
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // An ID length of 5 needs 23 bytes, but only 20 are left; the map ends at byte 24, but only 22
    // are left. In the last scanline case, runs fill row 0 (one pixel, then two) and two pixels of
    // row 1, so the three-pixel literal starts at 2,1 with one pixel left in its row.
    const Case cases[] = {
        {"under 18 bytes", rgb.substr(0, 17), "TGA: file is too short"},
        {"an ID field past the end", patched(rgb.substr(0, 20), 0, "\x05"), "TGA: file is too short"},
        {"a colour map past the end", mapped.substr(0, 22), "TGA: file is too short"},
        {"a colour map of 257 entries", patched(mapped, 5, le16(257)),
         "TGA: unsupported color map length of 257 entries"},
        {"a colour map of 65535 entries", patched(mapped, 5, le16(65535)),
         "TGA: unsupported color map length of 65535 entries"},
        {"16-bit colour map entries", patched(mapped, 7, "\x10"),
         "TGA: unsupported color map entry size of 16 bits"},
        {"depth 12", patched(rgb, 16, "\x0C"), "TGA: unsupported pixel depth of 12"},
        {"depth 0", patched(rgb, 16, std::string(1, '\0')), "TGA: unsupported pixel depth of 0"},
        {"plain pixels one byte short", rgb.substr(0, rgb.size() - 1), "TGA: file is too short"},
        {"run-length data ends", tgaBytes({10, 2, 2, 24, 0, {}, "\x81\x01\x02\x03"}),
         "TGA: end of file met while decompressing"},
        {"a run without its pixel", tgaBytes({10, 2, 2, 24, 0, {}, "\x81\x01\x02"}),
         "TGA: end of file met while decompressing"},
        {"a literal cut short", tgaBytes({10, 2, 2, 24, 0, {}, "\x01\x01\x02\x03\x04"}),
         "TGA: end of file met while decompressing"},
        {"a run across the end of a row", tgaBytes({10, 2, 2, 24, 0, {}, "\x82\x01\x02\x03"}),
         "TGA: decompressing past the end of the current scanline at 0,0; length was 3"},
        {"a literal across the end of a row",
         tgaBytes({9, 3, 2, 8, 0, "\x10\x20\x30", std::string("\x80\x00\x81\x00\x81\x00\x02\x00\x00\x00", 10)}),
         "TGA: decompressing past the end of the current scanline at 2,1; length was 3"},
        {"zero width", patched(rgb, 12, le16(0)), "TGA: image has no pixels"},
        {"65535x65535 pixels", patched(rgb, 12, le16(65535) + le16(65535)),
         "TGA: image of 65535x65535 pixels does not fit the pixel buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded ours = decodeBytes("bad.tga", c.bytes);
        EXPECT_FALSE(ours.ok);
        // Matches the message as a whole line, with ": " before it and a newline after it, so a
        // longer message with the same start does not match.
        EXPECT_NE(ours.log.find(": " + c.message + "\n"), std::string::npos) << ours.log;
        // Exactly one newline: the failure is logged once, with no further lines.
        EXPECT_EQ(std::count(ours.log.begin(), ours.log.end(), '\n'), 1) << ours.log;
    }
}

}  // namespace
