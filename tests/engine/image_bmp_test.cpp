// BMP decoding compared with ImageMagick's: every header and pixel format it writes, files
// made by hand for what it cannot write, run-length streams, and damaged or hostile files.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/image_test_support.h"

namespace {

using namespace imagetest;

// Returns the low 16 bits of v as two bytes, low byte first, so le16(0x1234) gives the bytes 34
// 12; higher bits are dropped.
std::string le16(uint32_t v) { return {char(v & 255), char(v >> 8 & 255)}; }
// Joins the two 16-bit halves low half first, which gives the four little-endian bytes of a BMP
// header word.
std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }
// Reads a little-endian 16-bit value at the given offset; the uint8_t casts stop a negative char
// from sign-extending into the upper bits. Callers pass offsets that lie inside the string.
uint32_t at16(const std::string& b, size_t at) { return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8; }
// Same as at16 for 32 bits: the half at at+2 supplies the upper 16 bits.
uint32_t at32(const std::string& b, size_t at) { return at16(b, at) | at16(b, at + 2) << 16; }
// Overwrites four bytes in place; the length stays the same as long as at+4 is within the string.
void put32(std::string* b, size_t at, uint32_t v) { b->replace(at, 4, le32(v)); }

// A BMP with the 40-byte header; bit-field masks follow it, then the palette
// (entries B, G, R, reserved written as one word), then the pixel bytes.
struct BmpParts {
    int32_t width;
    int32_t height;
    // Written as the 16-bit bit count, right after the planes field.
    uint32_t bits;
    // 0 is plain rows, 1 is RLE8, 2 is RLE4 and 3 is bit fields, matching the refusal messages
    // checked in BadFilesFailWithTheirReason.
    uint32_t compression = 0;
    // Its size is also written as the colours-used count, so a decoder can take the palette length
    // from the header.
    std::vector<uint32_t> palette = {};
    std::vector<uint32_t> masks = {};
    // Written unchanged, and its length is stored as the image size field; no row padding is
    // added, so callers supply it.
    std::string pixels = {};
};

std::string bmpBytes(const BmpParts& s) {
    // The pixel offset counts the 14-byte file header, the 40-byte info header and four bytes per
    // mask and palette entry. For example, sixteen palette entries and no masks give 14 + 40 + 64
    // = 118.
    const uint32_t offset = uint32_t(14 + 40 + 4 * (s.masks.size() + s.palette.size()));
    // File header: the magic, the total file size, a zero reserved word and the pixel data offset.
    std::string out = "BM" + le32(offset + uint32_t(s.pixels.size())) + le32(0) + le32(offset);
    // Info header: size 40, width, height, one plane, bits, compression, image size, 2835 pixels
    // per metre both ways, colours used, and 0 important colours. A negative height is stored in
    // two's complement, and that form marks top-down rows.
    out += le32(40) + le32(uint32_t(s.width)) + le32(uint32_t(s.height)) + le16(1) +
           le16(s.bits) + le32(s.compression) + le32(uint32_t(s.pixels.size())) + le32(2835) +
           le32(2835) + le32(uint32_t(s.palette.size())) + le32(0);
    for (uint32_t mask : s.masks) out += le32(mask);
    for (uint32_t entry : s.palette) out += le32(entry);
    return out + s.pixels;
}

// The same file with its rows stored top to bottom (negative height). Run-length
// data is kept as it is, so that image comes out upside down.
std::string storedTopDown(std::string file) {
    // These reads assume an info header of at least 40 bytes; the 12-byte header keeps its fields
    // at other offsets.
    const uint32_t offset = at32(file, 10);
    const uint32_t width = at32(file, 18);
    const uint32_t height = at32(file, 22);
    // Negating the height is the only header change; the file size and pixel offset stay valid
    // because the row bytes keep their total length.
    put32(&file, 22, uint32_t(-int32_t(height)));
    // Compression 1 and 2 are run-length streams, which have no fixed row positions, so they are
    // returned with only the sign flipped.
    if (at32(file, 30) == 1 || at32(file, 30) == 2) return file;
    // Each row is padded to a whole number of 32-bit words. A width of 37 at 24 bits gives (888 +
    // 31) / 32 * 4 = 112 bytes, and at 8 bits it gives 40.
    const size_t stride = (size_t(width) * at16(file, 28) + 31) / 32 * 4;
    std::string rows;
    // The `r-- > 0` form walks r from height-1 down to 0 without wrapping the unsigned counter, so
    // the last stored row is written first.
    for (uint32_t r = height; r-- > 0;) rows += file.substr(offset + r * stride, stride);
    // Only whole rows are kept; any bytes after the last row are dropped.
    return file.substr(0, offset) + rows;
}

// Words from rows of characters: hexadecimal digits are palette entries, 'f' the
// background fill.
std::vector<uint32_t> fromRows(const std::vector<std::string>& rows,
                               const std::vector<uint32_t>& palette, uint32_t fill) {
    std::vector<uint32_t> words;
    for (const std::string& row : rows) {
        // Each character becomes one word. 'f' gives the fill word unchanged, including its top
        // byte. Any other character is a single hex digit indexing the palette, with alpha forced
        // to 0xFF, so palette index 15 cannot be written this way.
        for (char c : row) words.push_back(c == 'f' ? fill : 0xFF000000u | palette[std::stoul(std::string(1, c), nullptr, 16)]);
    }
    return words;
}

class Bmp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once before any test in the suite; a failure here fails the whole suite.
        ASSERT_TRUE(makePlasmaSources());
    }
    // Writes `file` from `input` with ImageMagick; `format` may name its writer ("BMP2:").
    static fs::path make(const std::string& input, const std::string& options,
                         const std::string& format, const std::string& file) {
        // The format prefix is glued straight onto the output path, so "BMP2:" plus the quoted
        // file name selects ImageMagick's writer. EXPECT rather than ASSERT lets the test go on,
        // and a missing file then shows up when it is read.
        EXPECT_TRUE(magick(quotedPath(input) + " " + options + " " + format + quotedPath(file)))
            << file;
        return workPath(file);
    }
};

TEST_F(Bmp, MatchesImageMagickInEveryFormatItWrites) {
    struct Case {
        const char* input;
        const char* options;
        const char* format;
        const char* file;
        // The values the written file must have, checked before decoding so that a change in
        // ImageMagick's output is reported as such and not as a pixel mismatch.
        uint32_t headerSize, bits, compression;
        // What the decoder must report, not what ImageMagick reports.
        bool hasAlpha;
    };
    const Case cases[] = {
        {"source.png", "", "BMP2:", "old24.bmp", 12, 24, 0, false},
        {"source.png", "-colors 200 -type palette", "BMP2:", "old8.bmp", 12, 8, 0, false},
        {"source.png", "-colors 2 -type palette -compress none", "", "p1.bmp", 124, 1, 0, false},
        {"source.png", "-colors 12 -type palette -compress none", "", "p4.bmp", 124, 4, 0, false},
        {"source.png", "-colors 200 -type palette -compress none", "", "p8.bmp", 124, 8, 0, false},
        {"source.png", "-colors 200 -type palette -compress none", "BMP3:", "p8v3.bmp", 40, 8, 0,
         false},
        {"source.png", "-type truecolor", "", "t24.bmp", 124, 24, 0, false},
        {"source.png", "", "BMP3:", "t24v3.bmp", 40, 24, 0, false},
        {"alpha.png", "-define bmp3:alpha=true", "BMP3:", "a32.bmp", 40, 32, 0, true},
        {"alpha.png", "", "", "bf32.bmp", 124, 32, 3, true},
        // Its run-length rows also encode the padding up to 4 bytes, which here runs on
        // into the next line; at a width of 36 there is none.
        {"source.png", "-crop 36x23+0+0 -colors 200 -type palette -compress RLE", "", "rle8.bmp",
         124, 8, 1, false},
        {"source.png", "-crop 36x23+0+0 -colors 200 -type palette -compress RLE", "BMP3:",
         "rle8v3.bmp", 40, 8, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = make(c.input, c.options, c.format, c.file);
        const std::string bytes = readBytes(file);
        // The word at offset 14 is the info header's size; 12 is the old header, 40 and 124 are
        // the longer ones.
        ASSERT_EQ(at32(bytes, 14), c.headerSize);
        const bool old = c.headerSize == 12;
        // The old header stores its width, height and planes in 16 bits each, so its bit count
        // sits at 24 instead of 28.
        ASSERT_EQ(at16(bytes, old ? 24 : 28), c.bits);
        // The old header has no compression field, so 0 stands in for plain rows.
        ASSERT_EQ(old ? 0 : at32(bytes, 30), c.compression);

        const Decoded ours = decodeFile(file);
        ASSERT_TRUE(ours.ok) << ours.log;
        const Pixels theirs = magickPixels(file);
        EXPECT_EQ(ours.info.width, theirs.width);
        EXPECT_EQ(ours.info.height, theirs.height);
        EXPECT_EQ(ours.info.hasAlpha, c.hasAlpha);
        // Every case here, run-length ones included, must come out as plain 32-bit pixels.
        EXPECT_TRUE(ours.info.uncompressed);
        // An empty string means the two word lists agree.
        EXPECT_EQ(firstDifference(ours.words, theirs.words), "");
    }
}

// ImageMagick scales 5-bit channels to the full range; here they are shifted, so
// each of its channels is taken back to its stored bits and shifted.
TEST_F(Bmp, FiveAndSixBitChannelsAreShifted) {
    struct Case {
        const char* subtype;
        const char* file;
        bool uncompressed;  // the 5-5-5 file with its compression set to none
        // Green gets 6 bits in 5-6-5 and 5 bits in 5-5-5; red and blue always have 5.
        uint32_t greenBits;
    };
    const Case cases[] = {
        {"RGB555", "s555.bmp", false, 5},
        {"RGB555", "u555.bmp", true, 5},
        {"RGB565", "s565.bmp", false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file =
            make("source.png", std::string("-define bmp:subtype=") + c.subtype, "", c.file);
        std::string bytes = readBytes(file);
        // ImageMagick writes both subtypes as 16 bits with compression 3, so the masks follow the
        // header in every case.
        ASSERT_EQ(at16(bytes, 28), 16u);
        ASSERT_EQ(at32(bytes, 30), 3u);
        // Setting compression to 0 leaves the masks in the file, but the pixel offset still points
        // past them. The case checks that plain 16-bit data decodes the same as the masked 5-5-5
        // file.
        if (c.uncompressed) put32(&bytes, 30, 0);
        // Written back so that both ImageMagick and the decoder read the edited bytes.
        writeBytes(file, bytes);

        const Pixels theirs = magickPixels(file);
        std::vector<uint32_t> expected;
        // Turns ImageMagick's full-range 8-bit channel back into its stored bits with rounding,
        // then places them in the top of the byte. For 5 bits, 255 gives (255·31 + 127) / 255 =
        // 31, which shifts to 0xF8, and 128 gives 16, which shifts to 0x80; for 6 bits, 255 gives
        // 63, which shifts to 0xFC.
        auto shifted = [](uint32_t word, int at, uint32_t bits) {
            const uint32_t top = (1u << bits) - 1;
            return ((word >> at & 255) * top + 127) / 255 << (8 - bits) << at;
        };
        for (uint32_t w : theirs.words) {
            // Red is at bit 16, green at 8 and blue at 0, with alpha forced opaque because 16-bit
            // files carry none here.
            expected.push_back(0xFF000000u | shifted(w, 16, 5) | shifted(w, 8, c.greenBits) |
                               shifted(w, 0, 5));
        }
        const Decoded ours = decodeFile(file);
        ASSERT_TRUE(ours.ok) << ours.log;
        EXPECT_FALSE(ours.info.hasAlpha);
        EXPECT_EQ(firstDifference(ours.words, expected), "");
    }
}

TEST_F(Bmp, TopDownRowsDecodeLikeBottomUp) {
    struct Case {
        const char* input;
        const char* options;
        const char* file;
        bool runLength;
        bool magickAgrees;  // it scales 5-bit channels and keeps run-length data bottom-up
    };
    const Case cases[] = {
        {"source.png", "-colors 2 -type palette -compress none", "p1.bmp", false, true},
        {"source.png", "-colors 12 -type palette -compress none", "p4.bmp", false, true},
        {"source.png", "-colors 200 -type palette -compress none", "p8.bmp", false, true},
        {"source.png", "-type truecolor", "t24.bmp", false, true},
        {"source.png", "-define bmp:subtype=RGB565", "s565.bmp", false, false},
        {"alpha.png", "", "bf32.bmp", false, true},
        {"source.png", "-colors 200 -type palette -compress RLE", "rle8.bmp", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case is written with no crop.
        const fs::path bottomUp = make(c.input, c.options, "", c.file);
        const fs::path topDown = workPath(std::string("td_") + c.file);
        // The td_ copy keeps the original file for the bottom-up decode below.
        writeBytes(topDown, storedTopDown(readBytes(bottomUp)));
        const Decoded ours = decodeFile(topDown);
        ASSERT_TRUE(ours.ok) << ours.log;
        // The reference is our own decode of the bottom-up file, so the flip is checked even where
        // ImageMagick reads differently.
        std::vector<uint32_t> expected = decodeFile(bottomUp).words;
        if (c.runLength) {
            // The stream itself was kept, so its first line is now the top one.
            for (uint32_t y = 0; y < 23 / 2; ++y) {
                // The third iterator, end - (y+1)·37, is the start of row 22-y.
                std::swap_ranges(expected.begin() + y * 37, expected.begin() + (y + 1) * 37,
                                 expected.end() - (y + 1) * 37);
            }
        }
        EXPECT_EQ(firstDifference(ours.words, expected), "");
        if (c.magickAgrees) {
            EXPECT_EQ(firstDifference(ours.words, magickPixels(topDown).words), "");
        }
    }
}

// Files ImageMagick does not write; it reads some of them for comparison.
TEST_F(Bmp, HandMadeFormats) {
    std::vector<uint32_t> palette16;
    // Each index gets a distinct colour. Entry 15 is 0xE2C4A3, so every entry fits in 24 bits and
    // its reserved byte is zero.
    for (uint32_t i = 0; i < 16; ++i) palette16.push_back(i * 0x0F1E2Du);
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint32_t> expected;
        bool magickAgrees;
    };
    // The first case uses no 'f' cells, so its fill value of 0 is never used. With red in the top
    // byte, 0x11223344 gives red 11, green 22, blue 33 and drops 44. Every bit of 5-6-5 gives F8,
    // FC, F8, the shifted form, which ImageMagick scales instead. In the 24-bit case, bytes 01 02
    // 03 form the bottom row, one padding byte follows, and 04 05 06 form the top row with no
    // padding.
    const Case cases[] = {
        {"RLE4 runs and literals",
         bmpBytes({5, 2, 4, 2, palette16, {},
                   std::string("\x02\x12\x00\x03\x34\x50\x00\x00"
                               "\x00\x05\x67\x89\xA0\x00\x00\x01",
                               16)}),
         fromRows({"6789a", "12345"}, palette16, 0),
         true},
        {"32-bit fields with red, green, blue in the high bytes",
         bmpBytes({2, 1, 32, 3, {}, {0xFF000000, 0xFF0000, 0xFF00},
                   le32(0x11223344) + le32(0xAABBCCDD)}),
         {0xFF112233, 0xFFAABBCC},
         true},
        {"5-6-5 with every bit set", bmpBytes({1, 1, 16, 3, {}, {0xF800, 0x7E0, 0x1F}, std::string("\xFF\xFF\0\0", 4)}),
         {0xFFF8FCF8},
         false},
        {"the last row's padding may be missing",
         bmpBytes({1, 2, 24, 0, {}, {}, std::string("\x01\x02\x03\0\x04\x05\x06", 7)}),
         {0xFF060504, 0xFF030201},
         false},
        {"32 bits without fields keep their fourth byte", bmpBytes({1, 1, 32, 0, {}, {}, le32(0x40302010)}),
         {0x40302010},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file before it is decoded.
        const fs::path file = workPath("hand.bmp");
        writeBytes(file, c.bytes);
        const Decoded ours = decodeFile(file);
        ASSERT_TRUE(ours.ok) << ours.log;
        EXPECT_EQ(firstDifference(ours.words, c.expected), "");
        if (c.magickAgrees) {
            EXPECT_EQ(firstDifference(ours.words, magickPixels(file).words), "");
        }
    }
}

// Run-length streams on a 4×3 image, checked pixel by pixel and for writes past
// the image (the decode gets exactly its pixels, followed by guard words).
TEST_F(Bmp, RunLengthStreams) {
    // The entries carry nonzero top bytes, which shows whether the decoder keeps or replaces them.
    const std::vector<uint32_t> palette = {0x80112233, 0x00AA0000, 0x0000BB00};
    const uint32_t fill = 0x80112233;  // the first entry with its fourth byte as alpha
    struct Case {
        const char* what;
        uint32_t compression;
        // A negative height makes the rows top-down.
        int32_t height;
        std::string stream;
        std::vector<std::string> rows;  // top to bottom
    };
    // With a positive height the stream's first line is the last row listed. Pixels the stream
    // never reaches are expected to hold entry 0 with its top byte kept, while drawn pixels are
    // opaque.
    const Case cases[] = {
        {"runs, end of line, move and literal", 1, 3,
         std::string("\x03\x01\x00\x00\x00\x02\x01\x01\x00\x03\x02\x01\x02\x00\x00\x01", 16),
         {"f212", "ffff", "111f"}},
        {"a run that passes the end of a line goes on", 1, 3, std::string("\x06\x01\x00\x01", 4),
         {"ffff", "11ff", "1111"}},
        {"end of line after a full line", 1, 3, std::string("\x04\x01\x00\x00\x04\x02\x00\x01", 8),
         {"ffff", "2222", "1111"}},
        {"runs past the last row stop there", 1, 3, std::string("\xFF\x01\xFF\x02\xFF\x02", 6),
         {"1111", "1111", "1111"}},
        {"a move past the image ends it", 1, 3, std::string("\x00\x02\xFF\xFF\x04\x01", 6),
         {"ffff", "ffff", "ffff"}},
        {"a move past the end of a line", 1, 3, std::string("\x00\x02\x06\x00\x01\x02", 6),
         {"ffff", "ff2f", "ffff"}},
        {"data ending without the end mark", 1, 3, std::string("\x02\x01", 2),
         {"ffff", "ffff", "11ff"}},
        {"a literal cut short by the end of the data", 1, 3,
         std::string("\x01\x02\x00\x04\x01\x01", 6), {"ffff", "ffff", "2fff"}},
        {"a literal longer than the image", 1, 1,
         std::string("\x00\x0E", 2) + std::string(14, '\x01'), {"1111"}},
        {"top-down rows", 1, -3, std::string("\x04\x01\x00\x00\x02\x02\x00\x01", 8),
         {"1111", "22ff", "ffff"}},
        {"RLE4 runs alternate the nibbles", 2, 3, std::string("\x05\x12\x00\x01", 4),
         {"ffff", "1fff", "1212"}},
        {"RLE4 literals of odd length are padded", 2, 3,
         std::string("\x00\x03\x21\x20\x00\x00\x00\x05\x01\x20\x10\x00\x00\x01", 14),
         {"1fff", "0120", "212f"}},
        {"RLE4 runs past the image", 2, 1, std::string("\xFF\x21\xFF\x21", 4), {"2121"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = bmpBytes(
            {4, c.height, c.compression == 1 ? 8u : 4u, c.compression, palette, {}, c.stream});
        const size_t count = 4 * c.rows.size();
        // The handler gets only the first count words, and the 16 words after them must keep
        // 0xDEADBEEF.
        std::vector<uint32_t> buffer(count + 16, 0xDEADBEEF);
        KImageInfo info;
        // The handler is called directly so that the span handed to it is exactly the image's
        // size.
        ASSERT_TRUE(bmpImageHandler().decode(
            {reinterpret_cast<const uint8_t*>(file.data()), file.size()}, &info,
            std::span(buffer).first(count)));
        EXPECT_FALSE(info.hasAlpha);
        EXPECT_TRUE(std::all_of(buffer.begin() + ptrdiff_t(count), buffer.end(),
                                [](uint32_t w) { return w == 0xDEADBEEF; }));
        // The guard words are dropped before comparing, since they were already checked.
        buffer.resize(count);
        EXPECT_EQ(firstDifference(buffer, fromRows(c.rows, palette, fill)), "");
    }
}

// Indices the stored palette does not reach come out black and opaque.
TEST_F(Bmp, IndicesPastTheStoredPaletteAreBlack) {
    // The 12-byte header holds a 4x1 image at 8 bits, followed by two 3-byte palette entries and
    // four index bytes. The offset is 14 + 12 + 6 = 32, and the file size field is left at zero.
    std::string oldHeader = "BM" + le32(0) + le32(0) + le32(26 + 6) + le32(12) + le16(4) +
                            le16(1) + le16(1) + le16(8) + "\x10\x20\x30\x40\x50\x60" +
                            std::string("\x00\x01\x02\xFF", 4);
    // An 8-bit image with a one-entry palette.
    std::string hugeHeader = bmpBytes({4, 1, 8, 0, {0x102030}, {}, std::string("\x00\x01\0\0", 4)});
    // This header size runs far past the end of the file, so the palette cannot be read. The
    // decode must still succeed and treat both indices as past the palette.
    put32(&hugeHeader, 14, 0xFFFFFFF0);
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint32_t> expected;
    };
    // Palette entries are stored blue first, so the old header's bytes 10 20 30 give 0xFF302010.
    // Indices 2 and 0xFF are past both two-entry palettes and come out as black.
    const Case cases[] = {
        {"two entries, 8-bit indices",
         bmpBytes({4, 1, 8, 0, {0x102030, 0x405060}, {}, std::string("\x00\x01\x02\xFF", 4)}),
         {0xFF102030, 0xFF405060, 0xFF000000, 0xFF000000}},
        {"old header, two 3-byte entries", oldHeader,
         {0xFF302010, 0xFF605040, 0xFF000000, 0xFF000000}},
        {"no palette at all", bmpBytes({2, 1, 1, 0, {}, {}, std::string("\x80\0\0\0", 4)}),
         {0xFF000000, 0xFF000000}},
        {"an info header reaching past the file", hugeHeader, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded ours = decodeBytes("x.bmp", c.bytes);
        ASSERT_TRUE(ours.ok) << ours.log;
        EXPECT_EQ(firstDifference(ours.words, c.expected), "");
    }
}

TEST_F(Bmp, BadFilesFailWithTheirReason) {
    // Each 2x2 row at 24 bits takes (48 + 31) / 32 * 4 = 8 bytes, so there are 16 pixel bytes and
    // the whole file is 70 bytes. Most bad cases below patch one word of it.
    const std::string rgb = bmpBytes({2, 2, 24, 0, {}, {}, std::string(16, '\x7F')});
    // Takes the bytes by value so that each case patches its own copy.
    auto with32 = [](std::string bytes, size_t at, uint32_t v) {
        put32(&bytes, at, v);
        return bytes;
    };
    // An old 12-byte header of width 2, height 0, one plane and 24 bits, with no pixel data; its
    // offset of 26 is 14 + 12.
    const std::string oldZero = "BM" + le32(0) + le32(0) + le32(26) + le32(12) + le16(2) +
                                le16(0) + le16(1) + le16(24);
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;  // empty: fails without a message
    };
    // Forty bytes end inside the info header, which runs from byte 14 to 54, and sixty bytes end
    // inside the masks, which run from 54 to 66. An offset of 0xFFFFFFFF must not wrap when the
    // data size is added to it. A height of -2^31 has no positive int32, so the message gives
    // 2147483648.
    const Case cases[] = {
        {"not a bitmap", "\x89PNG" + rgb.substr(4), ""},
        {"shorter than the file header", "BM12", ""},
        {"info header cut short", rgb.substr(0, 40), "BMP: header is cut short"},
        {"bit-field masks cut short",
         bmpBytes({1, 1, 16, 3, {}, {0xF800, 0x7E0, 0x1F}, std::string(4, 0)}).substr(0, 60),
         "BMP: header is cut short"},
        {"info header of 20 bytes", with32(rgb, 14, 20), "BMP: unsupported info header size of 20 bytes"},
        {"2 bits", bmpBytes({2, 2, 2, 0, {}, {}, std::string(8, 0)}),
         "BMP: unsupported bit depth of 2 for uncompressed data"},
        {"RLE8 at 4 bits", bmpBytes({2, 2, 4, 1, {}, {}, std::string("\0\x01", 2)}),
         "BMP: unsupported bit depth of 4 for RLE8 method"},
        {"RLE4 at 8 bits", bmpBytes({2, 2, 8, 2, {}, {}, std::string("\0\x01", 2)}),
         "BMP: unsupported bit depth of 8 for RLE4 method"},
        {"bit fields at 24 bits", bmpBytes({2, 2, 24, 3, {}, {0xFF0000, 0xFF00, 0xFF}, std::string(16, 0)}),
         "BMP: unsupported bit depth of 24 for bitfields method"},
        {"compression 4", with32(rgb, 30, 4), "BMP: unsupported compression method 4"},
        {"16-bit masks of 4 bits", bmpBytes({1, 1, 16, 3, {}, {0xF00, 0xF0, 0xF}, std::string(4, 0)}),
         "BMP: unsupported bit field masks"},
        {"32-bit masks in another order", bmpBytes({1, 1, 32, 3, {}, {0xFF, 0xFF00, 0xFF0000}, std::string(4, 0)}),
         "BMP: unsupported bit field masks"},
        {"the last row cut short", rgb.substr(0, rgb.size() - 3),
         "BMP: pixel data is shorter than the image"},
        {"pixel data offset past the end", with32(rgb, 10, uint32_t(rgb.size()) + 1),
         "BMP: pixel data is shorter than the image"},
        {"pixel data offset 0xFFFFFFFF", with32(rgb, 10, 0xFFFFFFFF),
         "BMP: pixel data is shorter than the image"},
        {"run-length data offset past the end",
         with32(bmpBytes({2, 2, 8, 1, {}, {}, std::string("\0\x01", 2)}), 10, 1000),
         "BMP: pixel data is shorter than the image"},
        {"zero width", with32(rgb, 18, 0), "BMP: image has no pixels"},
        {"old header of zero height", oldZero, "BMP: image has no pixels"},
        {"negative width", with32(rgb, 18, uint32_t(-2)), "BMP: negative image width of -2"},
        {"height of -2^31", with32(rgb, 22, 0x80000000),
         "BMP: image of 2x2147483648 pixels does not fit the pixel buffer"},
        {"4097x4097 pixels", with32(with32(rgb, 18, 4097), 22, 4097),
         "BMP: image of 4097x4097 pixels does not fit the pixel buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded ours = decodeBytes("bad.bmp", c.bytes);
        EXPECT_FALSE(ours.ok);
        if (c.message.empty()) {
            // A file the handler does not recognise must fail with nothing logged.
            EXPECT_EQ(ours.log, "");
        } else {
            // The message must follow the ": " that ends a log line's prefix, and it must end its
            // own line.
            EXPECT_NE(ours.log.find(": " + c.message + "\n"), std::string::npos) << ours.log;
            // Exactly one line may be logged.
            EXPECT_EQ(std::count(ours.log.begin(), ours.log.end(), '\n'), 1) << ours.log;
        }
    }
}

}  // namespace
