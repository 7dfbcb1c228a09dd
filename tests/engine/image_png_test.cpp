// The PNG decoder: every colour type and depth ImageMagick writes decodes to
// ImageMagick's pixels; damaged and oversized files fail with their message.
#include <algorithm>

#include "engine/image_test_support.h"

namespace {

using namespace imagetest;

// ImageMagick's decoding of `path` keeping the high byte of each 16-bit sample:
// that is what we keep of a 16-bit file (ImageMagick's own 8-bit output rounds
// instead), and for 8-bit files it is exactly their 8-bit decoding.
Pixels magickHighBytes(const fs::path& path) {
    Pixels image = magickPixels(path);
    const std::string rgba = commandOutput(std::string(kConvert) + " '" + path.string() +
                                           "[0]' -depth 16 rgba:- 2>/dev/null");
    if (rgba.size() != image.words.size() * 8) return Pixels{};
    for (size_t i = 0; i < image.words.size(); ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(rgba.data()) + i * 8;
        image.words[i] = uint32_t(p[7]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[3]) << 8 | p[5];
    }
    return image;
}

// ---- Files written by ImageMagick ----

struct MagickCase {
    const char* name;
    std::string args;    // the picture and how to store it
    const char* format;  // prefix of the output name choosing the writer ("PNG8:")
    bool hasAlpha;
};

void PrintTo(const MagickCase& c, std::ostream* os) { *os << c.name; }

const std::string kColour = "-size 13x7 -seed 2 plasma:fractal ";
const std::string kGrey = "-size 13x7 gradient:black-white ";
// A left-to-right alpha ramp over the picture.
const std::string kAlphaRamp =
    "\\( -size 7x13 gradient:white-black -rotate 90 \\) "
    "-alpha off -compose copyopacity -composite ";
const std::string kGreyType = "-define png:color-type=0 ";
const std::string kRedTransparent = "-fill red -draw 'point 1 1' -transparent red ";

class PngMatchesMagick : public ::testing::TestWithParam<MagickCase> {};

TEST_P(PngMatchesMagick, SamePixels) {
    const MagickCase& c = GetParam();
    const fs::path path = workFolder() / (std::string(c.name) + ".png");
    ASSERT_TRUE(magick(c.args + " '" + c.format + path.string() + "'"));
    expectSameImage(path, magickHighBytes(path), c.hasAlpha);
}

INSTANTIATE_TEST_SUITE_P(
    Png, PngMatchesMagick,
    ::testing::Values(
        MagickCase{"palette", kColour + "-colors 20", "PNG8:", false},
        MagickCase{"grey1", kGrey + kGreyType + "-define png:bit-depth=1", "", false},
        MagickCase{"grey2", kGrey + kGreyType + "-define png:bit-depth=2", "", false},
        MagickCase{"grey4", kGrey + kGreyType + "-define png:bit-depth=4", "", false},
        MagickCase{"grey8", kGrey + kGreyType + "-define png:bit-depth=8", "", false},
        MagickCase{"grey16", kGrey + kGreyType + "-define png:bit-depth=16", "", false},
        MagickCase{"grey_alpha8", kGrey + kAlphaRamp + "-depth 8 -define png:color-type=4", "",
                   true},
        MagickCase{"grey_alpha16", kGrey + kAlphaRamp + "-depth 16 -define png:color-type=4", "",
                   true},
        MagickCase{"rgb8", kColour + "-depth 8", "PNG24:", false},
        MagickCase{"rgb16", kColour + "-depth 16 -define png:color-type=2", "", false},
        MagickCase{"rgba8", kColour + kAlphaRamp + "-depth 8", "PNG32:", true},
        MagickCase{"rgba16", kColour + kAlphaRamp + "-depth 16 -define png:color-type=6", "",
                   true},
        MagickCase{"trns_palette", kColour + "-colors 20 " + kRedTransparent, "PNG8:", true},
        MagickCase{"trns_grey",
                   kGrey + "-depth 8 -fill black -draw 'point 1 1' -transparent black " +
                       kGreyType,
                   "", true},
        MagickCase{"trns_rgb", kColour + "-depth 8 " + kRedTransparent + "-define png:color-type=2",
                   "", true},
        MagickCase{"trns_rgb16",
                   kColour + "-depth 16 " + kRedTransparent + "-define png:color-type=2", "", true},
        MagickCase{"interlaced_rgb", "-size 33x21 -seed 3 plasma:fractal -depth 8 -interlace PNG",
                   "PNG24:", false},
        MagickCase{"interlaced_palette",
                   "-size 33x21 -seed 3 plasma:fractal -colors 30 -interlace PNG", "PNG8:", false},
        MagickCase{"interlaced_grey1",
                   "-size 9x5 gradient:black-white -interlace PNG " + kGreyType +
                       "-define png:bit-depth=1",
                   "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Damaged, oversized and foreign files ----

// A small RGB file to damage.
const std::string& goodFile() {
    static const std::string bytes = [] {
        const fs::path path = workFolder() / "good.png";
        magick("-size 13x7 -seed 2 plasma:fractal -depth 8 'PNG24:" + path.string() + "'");
        return readBytes(path);
    }();
    return bytes;
}

// The file with one byte inside chunk `type`'s data changed (so its CRC fails).
std::string corruptChunk(std::string file, const char* type) {
    const size_t at = file.find(type);
    if (at != std::string::npos) file[at + 5] = char(file[at + 5] ^ 0x20);
    return file;
}

// A 1x1 header and a text chunk of type `type` claiming 2 GB, of which 10 bytes
// are there.
std::string hugeTextChunk(const char* type) {
    std::string bytes = readBytes(fs::path(LUMINDRA_TEST_DATA) / "images/huge_text_chunk.png");
    bytes.replace(bytes.find("tEXt"), 4, type);
    return bytes;
}

struct DamagedCase {
    const char* name;
    std::string bytes;
    bool ok;
    const char* log;  // a line the decode must log, or "" for none
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

std::vector<DamagedCase> damagedCases() {
    const std::string& good = goodFile();
    const size_t idat = good.find("IDAT");
    std::string notPng = good;
    notPng[1] = 'J';
    return {
        {"empty", "", false, ""},
        {"not_png", notPng, false, ""},
        {"signature_only", good.substr(0, 8), false, "PNG: library error: "},
        {"header_cut", good.substr(0, 20), false, "PNG: library error: "},
        {"image_data_cut", good.substr(0, idat + 30), false, "PNG: library error: "},
        {"header_crc", corruptChunk(good, "IHDR"), false, "PNG: library error: IHDR: CRC error"},
        {"ancillary_crc", corruptChunk(good, "gAMA"), true,
         "PNG: library warning: gAMA: CRC error"},
        {"huge_tEXt", hugeTextChunk("tEXt"), false, "PNG: library error: "},
        {"huge_zTXt", hugeTextChunk("zTXt"), false, "PNG: library error: "},
        {"huge_iTXt", hugeTextChunk("iTXt"), false, "PNG: library error: "},
    };
}

class PngDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(PngDamaged, FailsOrWarnsWithItsMessage) {
    const DamagedCase& c = GetParam();
    const Decoded ours = decodeBytes("damaged.png", c.bytes);
    EXPECT_EQ(ours.ok, c.ok);
    if (*c.log == '\0') {
        EXPECT_EQ(ours.log, "");
    } else {
        EXPECT_NE(ours.log.find(c.log), std::string::npos) << ours.log;
    }
}

INSTANTIATE_TEST_SUITE_P(Png, PngDamaged, ::testing::ValuesIn(damagedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngHandler, ImageLargerThanBufferIsRefused) {
    const fs::path path = workFolder() / "large.png";
    ASSERT_TRUE(magick("-size 2100x2100 xc:white '" + path.string() + "'"));
    const Decoded ours = decodeFile(path);
    EXPECT_FALSE(ours.ok);
    EXPECT_NE(ours.log.find("PNG: image of 2100x2100 pixels does not fit the pixel buffer"),
              std::string::npos)
        << ours.log;
}

}  // namespace
