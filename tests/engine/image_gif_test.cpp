// The GIF decoder: ImageMagick's files decode to ImageMagick's colours, files put
// together byte by byte check the canvas, the LZW table and hostile streams.
#include <algorithm>
#include <initializer_list>

#include "engine/image_test_support.h"

// The case tables name only the fields of a file that differ from its defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace imagetest;

// Opaque 0xAARRGGBB colours in the order the decoder writes its words; kGreen is full green, the
// colour ImageMagick calls lime.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// ---- Files written by ImageMagick ----

struct MagickCase {
    // Used both as the fixture's file name and as the test's name.
    const char* name;
    // Arguments passed to convert ahead of the quoted output path, already quoted as the shell
    // needs.
    const char* args;
};

// Makes googletest print a failing parameter by its name alone rather than as raw bytes.
void PrintTo(const MagickCase& c, std::ostream* os) { *os << c.name; }

class GifMatchesMagick : public ::testing::TestWithParam<MagickCase> {};

// Transparency is not applied: where ImageMagick gives alpha 0 we keep the
// colour and make it opaque, so colours are compared and our alpha must be 255.
TEST_P(GifMatchesMagick, SameColoursAllOpaque) {
    // Each case writes its own file, so parallel instances do not overwrite one another.
    const fs::path path = workFolder() / (std::string(GetParam().name) + ".gif");
    ASSERT_TRUE(magick(std::string(GetParam().args) + " '" + path.string() + "'"));
    // The mask 0xFFFFFF compares red, green and blue only, so ImageMagick's alpha 0 on transparent
    // pixels is ignored; hasAlpha false expects the decoder to report no alpha.
    expectSameImage(path, magickPixels(path), false, 0xFFFFFF);
    const Decoded ours = decodeFile(path);
    EXPECT_TRUE(std::all_of(ours.words.begin(), ours.words.end(),
                            [](uint32_t p) { return p >> 24 == 0xFF; }));
}

// The name lambda gives each instance a readable test name such as Gif/GifMatchesMagick.plain.
INSTANTIATE_TEST_SUITE_P(
    Gif, GifMatchesMagick,
    ::testing::Values(
        MagickCase{"plain", "-size 37x23 -seed 7 plasma:fractal -colors 200"},
        MagickCase{"interlaced", "-size 29x41 -seed 8 plasma:fractal -colors 64 -interlace GIF"},
        MagickCase{"interlaced_short", "-size 40x3 -seed 9 plasma:fractal -interlace GIF"},
        MagickCase{"transparency",
                   "-size 8x8 xc:red -fill blue -draw 'point 1 1' -transparent blue"},
        MagickCase{"transparency_coloured",
                   "-size 8x8 xc:red -fill blue -draw 'point 1 1' -transparent-color blue "
                   "-transparent blue"},
        MagickCase{"comment", "-size 12x9 gradient:red-blue -set comment hello"},
        MagickCase{"two_colours", "-size 16x16 pattern:checkerboard -colors 2"},
        MagickCase{"full_tables", "-size 300x200 -seed 3 xc: +noise Random -colors 256"},
        MagickCase{"single_row", "-size 500x1 gradient:red-blue"}),
    [](const auto& info) { return std::string(info.param.name); });

// An image smaller than its screen, placed with an offset: the rectangle holds
// ImageMagick's frame and the rest of the canvas the background colour.
TEST(GifCanvas, SmallerImageSitsOnBackgroundOfScreenSize) {
    const fs::path path = workFolder() / "page.gif";
    // -page 30x20+5+4 makes a 30x20 screen with the 10x8 frame at x 5, y 4; the background colour
    // is lime, which is kGreen.
    ASSERT_TRUE(magick("-size 10x8 xc:red -fill lime -draw 'point 0 0' -background lime "
                       "-page 30x20+5+4 '" + path.string() + "'"));
    const Decoded ours = decodeFile(path);
    const Pixels frame = magickPixels(path);
    ASSERT_TRUE(ours.ok) << ours.log;
    ASSERT_EQ(ours.info.width, 30u);
    ASSERT_EQ(ours.info.height, 20u);
    // magickPixels returns only the 10x8 frame, not the screen, so it is indexed with a row length
    // of 10.
    ASSERT_EQ(frame.width, 10u);
    for (uint32_t y = 0; y < 20; ++y) {
        for (uint32_t x = 0; x < 30; ++x) {
            // The frame covers x 5..14 and y 4..11; for example (5,4) maps to frame index 0, the
            // lime point drawn at 0,0.
            const bool inside = x >= 5 && x < 15 && y >= 4 && y < 12;
            const uint32_t expected = inside ? frame.words[(y - 4) * 10 + (x - 5)] : kGreen;
            ASSERT_EQ(ours.words[y * 30 + x], expected) << x << "," << y;
        }
    }
}

// ---- Files put together byte by byte ----

std::string le16(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }

// Packs LZW codes least significant bit first, growing the code width the way a
// decoder's table grows (a clear code resets it).
std::string packCodes(uint32_t codeSize, const std::vector<uint32_t>& codes) {
    // For code size 2 the clear code is 4 and the end code 5, so the first free table entry is 6
    // and codes start 3 bits wide.
    const uint32_t clear = 1u << codeSize;
    uint32_t width = codeSize + 1, next = clear + 2;
    // The first code after a clear adds no table entry, so growth counting starts only from the
    // second code.
    bool previous = false;
    std::string bytes;
    uint64_t pending = 0;
    uint32_t pendingBits = 0;
    for (uint32_t code : codes) {
        // A code too wide for the current width would corrupt every later code, so the case is
        // reported rather than truncated silently.
        if (code >> width) ADD_FAILURE() << "code " << code << " needs more than " << width;
        pending |= uint64_t(code) << pendingBits;
        // Bits accumulate least significant first and each full byte is flushed; at most 7 bits
        // stay pending, so 64 bits never overflow with 12-bit codes.
        for (pendingBits += width; pendingBits >= 8; pendingBits -= 8, pending >>= 8) {
            bytes += char(pending & 0xFF);
        }
        if (code == clear) {
            width = codeSize + 1, next = clear + 2, previous = false;
        } else if (code != clear + 1) {
            // Each later code adds one entry, and the width grows once the next entry would need
            // another bit: with code size 2, the second and third codes after a clear bring next
            // to 8, so the fourth code is 4 bits wide. After entry 4095 the table is full and the
            // width stays 12.
            if (previous && next < 4096 && ++next >= (1u << width) && width < 12) ++width;
            previous = true;
        }
    }
    // The last partial byte is padded with zero bits.
    if (pendingBits > 0) bytes += char(pending & 0xFF);
    return bytes;
}

// Splits data into sub-blocks of at most 255 bytes, each led by its length byte, and ends them
// with a zero-length block; 300 bytes give blocks of 255 and 45, then 0. Empty data gives only the
// terminator.
std::string subBlocks(const std::string& data) {
    std::string blocks;
    for (size_t i = 0; i < data.size(); i += 255) {
        const std::string part = data.substr(i, 255);
        blocks += char(part.size()) + part;
    }
    return blocks + '\0';
}

std::string colourTable(const std::vector<uint32_t>& colours) {
    std::string table;
    // Three bytes per colour, red, green, blue; the alpha byte is dropped.
    for (uint32_t c : colours) table += {char(c >> 16), char(c >> 8), char(c)};
    return table;
}

// Flags of a colour table of `entries` (a power of two) entries.
uint8_t tableFlags(size_t entries) {
    uint8_t bits = 0;
    while ((2u << bits) < entries) ++bits;
    // The low bits say the table has 2^(bits+1) entries and 0x80 marks a table as present; 4
    // entries give bits 1 and flags 0x81.
    return uint8_t(0x80 | bits);
}

const std::vector<uint32_t> kFourColours = {kRed, kGreen, kBlue, kWhite};

struct GifFile {
    uint32_t screenWidth = 4, screenHeight = 1;
    uint8_t background = 0;
    std::vector<uint32_t> globalTable = kFourColours;  // empty: no global table
    std::string extensions;                            // raw blocks before the image
    uint32_t left = 0, top = 0, width = 4, height = 1;
    bool interlaced = false;
    std::vector<uint32_t> localTable;
    // Code size 2 gives clear code 4 and end code 5, matching kClear and kEnd.
    uint8_t codeSize = 2;
    std::vector<uint32_t> codes;  // packed when codeSize is 1..11

    std::string bytes() const {
        std::string file = "GIF89a" + le16(screenWidth) + le16(screenHeight);
        // Flags 0 declares no global table, so nothing follows but the background index.
        file += char(globalTable.empty() ? 0 : tableFlags(globalTable.size()));
        // Background index, then a zero pixel aspect byte.
        file += {char(background), 0};
        file += colourTable(globalTable) + extensions;
        // The ',' separator starts the image descriptor: position and size, each 16 bits
        // little-endian.
        file += ',' + le16(left) + le16(top) + le16(width) + le16(height);
        // 0x40 in the image flags marks interlaced rows.
        file += char((localTable.empty() ? 0 : tableFlags(localTable.size())) |
                     (interlaced ? 0x40 : 0));
        file += colourTable(localTable) + char(codeSize);
        const bool packable = codeSize >= 1 && codeSize <= 11;
        // Outside 1..11 the codes are not packed and four filler bytes are written as the data,
        // since those files only test that the decoder refuses the code size.
        file += subBlocks(packable ? packCodes(codeSize, codes) : std::string(4, '\x55'));
        return file + ';';
    }
};

constexpr uint32_t kClear = 4, kEnd = 5;  // for code size 2

struct BuiltCase {
    const char* name;
    GifFile gif;
    uint32_t width, height;
    std::vector<uint32_t> pixels;
    const char* log;  // a line the decode must log, or "" for none
};

// The same pixel `count` times.
std::vector<uint32_t> repeat(uint32_t pixel, size_t count) { return std::vector(count, pixel); }

std::vector<BuiltCase> builtCases() {
    const uint32_t R = kRed, G = kGreen, B = kBlue, W = kWhite;
    // The lengths are passed explicitly because these strings contain zero bytes, where
    // construction from a C string would stop.
    const std::string graphicControl("\x21\xF9\x04\x01\x00\x00\x02\x00", 8);
    const std::string comment("\x21\xFE\x03" "abc" "\x00", 7);
    const std::string application("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19);
    // In table_strings_across_rows, codes 0 and 1 give R G and define entry 6 as R G; code 6 emits
    // R G and defines 7 as G R, which emits G R, so 6 pixels span both rows of 3. In
    // interlaced_rows the ten codes land on rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9 in turn.
    return {
        {"literals",
         {.screenHeight = 2, .height = 2, .codes = {kClear, 0, 1, 2, 3, 3, 2, 1, 0, kEnd}}, 4, 2,
         {R, G, B, W, W, B, G, R}, ""},
        {"table_strings_across_rows",
         {.screenWidth = 3, .screenHeight = 2, .width = 3, .height = 2,
          .codes = {kClear, 0, 1, 6, 7, kEnd}},
         3, 2,
         {R, G, R, G, G, R}, ""},
        {"code_being_defined", {.codes = {kClear, 1, 0, 7, kEnd}}, 4, 1,
         {G, R, R, R}, ""},
        {"interlaced_rows",
         {.screenWidth = 1, .screenHeight = 10, .width = 1, .height = 10, .interlaced = true,
          .codes = {kClear, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, kEnd}},
         1, 10, {R, G, W, B, B, W, R, R, G, G}, ""},
        {"index_past_table_is_black",
         {.globalTable = {R, G}, .codes = {kClear, 0, 3, 1, 2, kEnd}}, 4, 1,
         {R, kBlack, G, kBlack}, ""},
        {"no_colour_table_is_grey_ramp",
         {.screenWidth = 2, .globalTable = {}, .width = 2,
          .codeSize = 8, .codes = {256, 0x40, 0xC0, 257}},
         2, 1, {0xFF404040, 0xFFC0C0C0}, ""},
        {"background_around_image",
         {.screenHeight = 3, .background = 2, .left = 1, .top = 1, .width = 2,
          .codes = {kClear, 0, 1, kEnd}},
         4, 3, {B, B, B, B, B, R, G, B, B, B, B, B}, ""},
        {"image_grows_canvas",
         {.screenWidth = 2, .screenHeight = 2, .background = 3, .left = 1, .top = 1, .width = 2,
          .height = 2, .codes = {kClear, 0, 1, 2, 3, kEnd}},
         3, 3, {W, W, W, W, R, G, W, B, W}, ""},
        {"local_table_and_its_background",
         {.background = 1, .width = 2, .localTable = {B, R},
          .codes = {kClear, 1, 0, kEnd}},
         4, 1, {R, B, R, R}, ""},
        {"extensions_skipped",
         {.extensions = graphicControl + comment + application,
          .codes = {kClear, 3, 2, 1, 0, kEnd}},
         4, 1, {W, B, G, R}, ""},
        {"codes_after_full_image_ignored",
         {.codes = {kClear, 0, 1, 2, 3, 3, 3, 3, 3, 9, 9, 9}}, 4, 1, {R, G, B, W},
         ""},
        {"data_ends_without_end_code",  // four 4-bit codes: no padding bits to misread
         {.background = 3, .codeSize = 3, .codes = {8, 0, 1, 2}}, 4, 1,
         {R, G, B, W}, ""},
        {"zero_sized_image_leaves_background",
         {.background = 1, .width = 0, .height = 0, .codes = {kClear, kEnd}}, 4, 1,
         repeat(G, 4), ""},
        {"code_size_12", {.background = 3, .codeSize = 12}, 4, 1, repeat(W, 4),
         "GIF: invalid LZW code"},
        {"code_size_0", {.background = 3, .codeSize = 0}, 4, 1, repeat(W, 4),
         "GIF: invalid LZW code"},
        {"code_past_next_free",
         {.background = 3, .codes = {kClear, 0, 1, 2, 12, 3, kEnd}}, 4, 1,
         {R, G, B, W}, "GIF: invalid LZW code"},
        {"table_code_first", {.background = 3, .codes = {6, 0, kEnd}}, 4, 1,
         repeat(W, 4), "GIF: invalid LZW code"},
        {"table_code_after_clear",
         {.background = 3, .codes = {kClear, 1, kClear, 6, 1, kEnd}}, 4, 1,
         {G, W, W, W}, "GIF: invalid LZW code"},
    };
}

void PrintTo(const BuiltCase& c, std::ostream* os) { *os << c.name; }

class GifBuilt : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(GifBuilt, DecodesToExpectedCanvas) {
    const BuiltCase& c = GetParam();
    // The .gif name selects the GIF handler through the same extension lookup the engine uses.
    const Decoded ours = decodeBytes("built.gif", c.gif.bytes());
    // Even the cases that log an invalid code must decode, keeping what was written before the bad
    // code and the background elsewhere.
    ASSERT_TRUE(ours.ok) << ours.log;
    EXPECT_EQ(ours.info.width, c.width);
    EXPECT_EQ(ours.info.height, c.height);
    // firstDifference also reports a size mismatch, so a wrong pixel count fails here too.
    EXPECT_EQ(firstDifference(ours.words, c.pixels), "");
    // An empty log entry demands a silent decode; otherwise the expected line need only appear
    // somewhere in the captured log.
    if (*c.log == '\0') {
        EXPECT_EQ(ours.log, "");
    } else {
        EXPECT_NE(ours.log.find(c.log), std::string::npos) << ours.log;
    }
}

INSTANTIATE_TEST_SUITE_P(Gif, GifBuilt, ::testing::ValuesIn(builtCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A full table takes no more entries but its codes stay usable at 12 bits until
// a clear code brings back the short codes.
TEST(GifLzw, FullTableKeepsDecodingUntilClear) {
    // Code size 8 gives clear 256, end 257 and first free entry 258.
    GifFile gif{.codeSize = 8};
    gif.codes = {256};
    std::vector<uint32_t> expected;
    // 3839 literals: the first after the clear adds nothing and each of the other 3838 adds one
    // entry, filling 258..4095.
    for (uint32_t i = 0; i < 4096 - 258 + 1; ++i) {  // the last literal fills the table
        gif.codes.push_back(i % 4);
        expected.push_back(kFourColours[i % 4]);
    }
    // Entry 4095 is the next-to-last literal followed by the last one.
    const uint32_t last = (4096 - 258) % 4;
    // Code 4095 is sent 12 bits wide into the full table; after clear 256, literals 2 and 3 go
    // back to 9-bit codes.
    gif.codes.insert(gif.codes.end(), {4095, 256, 2, 3, 257});
    // last is 3838 % 4 = 2, so entry 4095 is green then blue, and blue and white follow.
    expected.insert(expected.end(), {kFourColours[(last + 3) % 4], kFourColours[last], kBlue,
                                     kWhite});
    // One row exactly as wide as the pixels expected, 3843.
    gif.screenWidth = gif.width = uint32_t(expected.size());
    const Decoded ours = decodeBytes("full.gif", gif.bytes());
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(ours.log, "");
    EXPECT_EQ(firstDifference(ours.words, expected), "");
}

// Each string is one pixel longer than the one before, the longest chains the
// table can build; the whole pixel buffer fills long before any string could
// outgrow the unwinding stack.
TEST(GifLzw, LongestStringsFillTheBufferWithoutOverflow) {
    GifFile gif{.screenWidth = 2048, .screenHeight = 2048, .width = 2048, .height = 2048};
    // Code 6 arrives as the code being defined after 1, so it means green twice; each following
    // code is likewise the one being defined, so code k decodes to k-4 green pixels.
    gif.codes = {kClear, 1};
    // The canvas of 4,194,304 pixels is full after code 2900, whose string is 2896 long, while the
    // codes go on to 4095, whose string is 4091 long.
    for (uint32_t code = 6; code < 4096; ++code) gif.codes.push_back(code);
    const Decoded ours = decodeBytes("chain.gif", gif.bytes());
    // The decode must succeed and stay silent even though the stream holds more pixels than the
    // image.
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(ours.log, "");
    EXPECT_TRUE(std::all_of(ours.words.begin(), ours.words.end(),
                            [](uint32_t p) { return p == kGreen; }));
}

// ---- Refused files ----

struct RefusedCase {
    const char* name;
    std::string bytes;
    const char* log;  // "" when the refusal is silent
};

std::vector<RefusedCase> refusedCases() {
    // A valid four-colour file to cut short or alter.
    const std::string good = GifFile{.codes = {kClear, 0, kEnd}}.bytes();
    // 13 is the signature and screen descriptor, 12 four colours of three bytes, 10 the ',' and
    // the four 16-bit fields and flags of the image descriptor.
    const size_t header = 13, table = 12, descriptor = 10;
    // Cut or malformed structure fails silently; only size problems are logged.
    return {
        {"empty", "", ""},
        {"under_13_bytes", good.substr(0, 12), ""},
        {"not_gif", "PNG" + good.substr(3), ""},
        {"colour_table_cut", good.substr(0, header + table - 1), ""},
        {"no_image", good.substr(0, header + table) + ";", ""},
        {"unknown_block", good.substr(0, header + table) + "\x99", ""},
        {"extension_cut", good.substr(0, header + table) + "\x21\xFE\x05" "ab", ""},
        {"graphic_control_cut", good.substr(0, header + table) + "\x21\xF9\x04\x00", ""},
        {"descriptor_cut", good.substr(0, header + table + descriptor - 1), ""},
        {"local_table_cut",
         GifFile{.localTable = kFourColours}.bytes().substr(0, header + table + descriptor + 5),
         ""},
        {"screen_too_large", GifFile{.screenWidth = 4096, .screenHeight = 2048}.bytes(),
         "GIF: image of 4096x2048 pixels does not fit the pixel buffer"},
        {"rectangle_too_large",
         GifFile{.screenWidth = 1, .screenHeight = 1, .left = 100, .width = 65535, .height = 100}
             .bytes(),
         "GIF: image of 65635x100 pixels does not fit the pixel buffer"},
        {"no_pixels", GifFile{.screenWidth = 0, .screenHeight = 0, .width = 0, .height = 0}.bytes(),
         "GIF: image has no pixels"},
    };
}

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class GifRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(GifRefused, FailsWithItsMessage) {
    // Every refusal must report failure whatever it logs.
    const Decoded ours = decodeBytes("bad.gif", GetParam().bytes);
    EXPECT_FALSE(ours.ok);
    // An empty expected line demands that nothing was logged.
    if (*GetParam().log == '\0') {
        EXPECT_EQ(ours.log, "");
    } else {
        EXPECT_NE(ours.log.find(GetParam().log), std::string::npos) << ours.log;
    }
}

INSTANTIATE_TEST_SUITE_P(Gif, GifRefused, ::testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
