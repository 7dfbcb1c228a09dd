// The Jpeg decoder: grey, colour and progressive files decode to ImageMagick's
// pixels; damaged, four-component and oversized files fail with their message.
#include <algorithm>
#include <map>

#include "engine/image_test_support.h"

namespace {

using namespace imagetest;

const std::string& fileBytes(const char* name, const std::string& args) {
    static std::map<std::string, std::string> made;
    auto [entry, isNew] = made.try_emplace(name);
    if (isNew) {
        const fs::path path = workFolder() / name;
        magick(args + " '" + path.string() + "'");
        entry->second = readBytes(path);
    }
    return entry->second;
}

// ---- Files written by ImageMagick ----

struct MagickCase {
    const char* name;
    std::string args;
};

void PrintTo(const MagickCase& c, std::ostream* os) { *os << c.name; }

// Sizes that are no multiple of the 8- or 16-pixel blocks, so edge blocks count.
const std::string kColour = "-size 53x37 -seed 5 plasma:fractal ";
const std::string kGrey = kColour + "-colorspace Gray ";

class JpgMatchesMagick : public ::testing::TestWithParam<MagickCase> {};

// ImageMagick decodes with the same library and the same defaults (accurate
// integer transform, smooth upsampling), so the pixels agree exactly.
TEST_P(JpgMatchesMagick, SamePixels) {
    const fs::path path = workFolder() / (std::string(GetParam().name) + ".jpg");
    ASSERT_TRUE(magick(GetParam().args + " '" + path.string() + "'"));
    expectSameImage(path, magickPixels(path), false);
}

INSTANTIATE_TEST_SUITE_P(
    Jpg, JpgMatchesMagick,
    ::testing::Values(MagickCase{"grey", kGrey},
                      MagickCase{"colour_420", kColour + "-quality 85 -sampling-factor 2x2"},
                      MagickCase{"colour_422", kColour + "-quality 85 -sampling-factor 2x1"},
                      MagickCase{"colour_444", kColour + "-quality 95 -sampling-factor 1x1"},
                      MagickCase{"progressive", kColour + "-sampling-factor 2x2 -interlace JPEG"},
                      MagickCase{"progressive_grey", kGrey + "-interlace JPEG"},
                      MagickCase{"tall", "-size 3x300 gradient:red-blue"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Damaged, unsupported and oversized files ----

struct DamagedCase {
    const char* name;
    std::string bytes;
    bool ok;
    const char* log;  // a line the decode must log
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

std::vector<DamagedCase> damagedCases() {
    const std::string& good = fileBytes("good.jpg", kColour);
    return {
        {"empty", "", false, "Jpeg: library error: "},
        {"not_jpeg", "GIF89a" + good.substr(6), false, "Jpeg: library error: Not a JPEG file"},
        {"header_cut", good.substr(0, 120), false, "Jpeg: library error: "},
        // A stream cut in its scan data still gives an image: the library fills
        // the rest and warns.
        {"scan_cut", good.substr(0, good.size() / 2), true,
         "Jpeg: library warning: Premature end of JPEG file"},
        {"cmyk", fileBytes("cmyk.jpg", kColour + "-colorspace CMYK"), false,
         "Jpeg: unsupported number of color components (4)"},
        {"too_large", fileBytes("large.jpg", "-size 2100x2100 xc:white"), false,
         "Jpeg: image of 2100x2100 pixels does not fit the pixel buffer"},
    };
}

class JpgDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(JpgDamaged, FailsOrWarnsWithItsMessage) {
    const DamagedCase& c = GetParam();
    const Decoded ours = decodeBytes("damaged.jpg", c.bytes);
    EXPECT_EQ(ours.ok, c.ok);
    EXPECT_NE(ours.log.find(c.log), std::string::npos) << ours.log;
}

INSTANTIATE_TEST_SUITE_P(Jpg, JpgDamaged, ::testing::ValuesIn(damagedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
