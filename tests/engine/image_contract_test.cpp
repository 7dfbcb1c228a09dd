// One contract for every image handler, run on a small valid file of each format:
// a file cut at any length fails cleanly, an empty pixel span gives the size
// alone, a buffer one pixel short is refused, and encoding is refused.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "engine/image_test_support.h"

namespace imagetest {
namespace {

// A 12x7 picture: wider than one 8-pixel Jpeg block and no multiple of it.
const std::string kPlasma = "-size 12x7 -seed 5 plasma:fractal ";
const std::string kAlphaRamp = "-alpha set -channel A -fx i/w +channel ";

struct Format {
    const char* name;
    const char* file;  // the fixture, written into the work folder
    KImageHandler& (*handler)();
    const char* module;  // how the handler's log lines begin
    std::string picture;  // ImageMagick's arguments for the fixture
    bool hasAlpha;
    const char* encodeRefusal;  // what encode() logs, or "" when it refuses silently
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

// Each fixture takes a path through the handler with length checks of its own:
// the colour table and run-length packets of BMP and TGA, 32-bit DDS pixels, a
// GIF comment and interlaced rows, libpng's 16-bit RGBA and libjpeg's scan data.
const std::string kPalettedRunLength = kPlasma + "-colors 16 -type palette -compress RLE";
const Format kFormats[] = {
    {"Bmp", "contract.bmp", bmpImageHandler, "BMP", kPalettedRunLength, false, ""},
    {"Tga", "contract.tga", tgaImageHandler, "TGA", kPalettedRunLength, false, ""},
    {"Dds", "contract.dds", ddsImageHandler, "DDS",
     kPlasma + kAlphaRamp + "-define dds:compression=none -define dds:mipmaps=0", true,
     "DDS: encoding of DDS images is not supported yet"},
    {"Gif", "contract.gif", gifImageHandler, "GIF",
     kPlasma + "-colors 16 -set comment fixture -interlace GIF", false,
     "GIF: encoding isn't supported"},
    {"Png", "contract.png", pngImageHandler, "PNG",
     kPlasma + kAlphaRamp + "-strip -define png:color-type=6", true, ""},
    {"Jpg", "contract.jpg", jpgImageHandler, "Jpeg", kPlasma + "-strip", false, ""},
};

constexpr uint32_t kWidth = 12, kHeight = 7;
constexpr size_t kPixelCount = size_t(kWidth) * kHeight;
constexpr uint32_t kUntouched = 0xDEADBEEF;
constexpr size_t kGuardWords = 16;

// The fixture of `format`, written once per process.
const std::string& fixture(const Format& format) {
    static std::map<std::string, std::string> made;
    auto [entry, isNew] = made.try_emplace(format.file);
    if (isNew && magick(format.picture + " " + quotedPath(format.file))) {
        entry->second = readBytes(workPath(format.file));
    }
    return entry->second;
}

// Whether every line of `log` is a message of `module` ("TGA: ..."); a line is
// "HH:MM:SS: message".
bool onlyMessagesOf(const std::string& log, const std::string& module) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(": ");
        if (at == std::string::npos || line.compare(at + 2, module.size() + 1, module + ":") != 0) {
            return false;
        }
    }
    return true;
}

bool allUntouched(std::span<const uint32_t> words) {
    return std::all_of(words.begin(), words.end(), [](uint32_t w) { return w == kUntouched; });
}

class ImageContract : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        bytes_ = fixture(GetParam());
        ASSERT_FALSE(bytes_.empty()) << "ImageMagick did not write the fixture";
    }

    KImageHandler& handler() const { return GetParam().handler(); }
    std::span<const uint8_t> data() const {
        return {reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()};
    }
    void expectFixtureInfo(const KImageInfo& info) const {
        EXPECT_EQ(info.width, kWidth);
        EXPECT_EQ(info.height, kHeight);
        EXPECT_EQ(info.hasAlpha, GetParam().hasAlpha);
        EXPECT_TRUE(info.uncompressed);
    }

    std::string bytes_;
};

// Each prefix is copied to a block of exactly its length, so that the sanitizer
// build catches a read past its end; the guard words after the pixels catch a
// write past the image in any build.
TEST_P(ImageContract, EveryTruncationFailsCleanlyOrGivesTheWholeImage) {
    const std::string module = GetParam().module;
    for (size_t size = 0; size < bytes_.size(); ++size) {
        SCOPED_TRACE("first " + std::to_string(size) + " bytes");
        const auto prefix = std::make_unique<uint8_t[]>(size);
        std::memcpy(prefix.get(), bytes_.data(), size);
        const std::span<const uint8_t> cut(prefix.get(), size);
        std::vector<uint32_t> pixels(kPixelCount + kGuardWords, kUntouched);
        for (const bool infoAlone : {true, false}) {
            KImageInfo info;
            KSystem::clearLogCapture();
            const std::span<uint32_t> into =
                infoAlone ? std::span<uint32_t>() : std::span(pixels).first(kPixelCount);
            if (handler().decode(cut, &info, into)) {
                EXPECT_EQ(info.width, kWidth);
                EXPECT_EQ(info.height, kHeight);
            }
            EXPECT_TRUE(onlyMessagesOf(KSystem::logCapture(), module)) << KSystem::logCapture();
        }
        ASSERT_TRUE(allUntouched(std::span(pixels).subspan(kPixelCount)));
    }
}

// Without a pixel span the handler reads the size and writes nothing, not even
// into the shared buffer it is measured against.
TEST_P(ImageContract, InfoAloneGivesTheSizeWithoutDecodingPixels) {
    const std::span<uint32_t> shared = sharedPixelBuffer().first(kPixelCount + kGuardWords);
    std::fill(shared.begin(), shared.end(), kUntouched);
    KImageInfo info;
    KSystem::clearLogCapture();
    ASSERT_TRUE(handler().decode(data(), &info, {}));
    EXPECT_EQ(KSystem::logCapture(), "");
    expectFixtureInfo(info);
    EXPECT_TRUE(allUntouched(shared));
}

// A buffer of exactly the image's pixels is filled and nothing after it; one
// pixel less is refused before anything is written.
TEST_P(ImageContract, BufferMustHoldEveryPixel) {
    std::vector<uint32_t> pixels(kPixelCount + kGuardWords, kUntouched);
    KImageInfo info;
    KSystem::clearLogCapture();
    ASSERT_TRUE(handler().decode(data(), &info, std::span(pixels).first(kPixelCount)));
    EXPECT_EQ(KSystem::logCapture(), "");
    expectFixtureInfo(info);
    EXPECT_TRUE(allUntouched(std::span(pixels).subspan(kPixelCount)));

    std::fill(pixels.begin(), pixels.end(), kUntouched);
    KSystem::clearLogCapture();
    EXPECT_FALSE(handler().decode(data(), &info, std::span(pixels).first(kPixelCount - 1)));
    const std::string refusal = std::string(GetParam().module) + ": image of 12x7 pixels " +
                                "does not fit the pixel buffer\n";
    EXPECT_NE(KSystem::logCapture().find(": " + refusal), std::string::npos)
        << KSystem::logCapture();
    EXPECT_TRUE(allUntouched(pixels));
}

// The game never encodes; DDS and GIF say so, the others return false silently.
TEST_P(ImageContract, EncodingIsRefused) {
    KSystem::clearLogCapture();
    EXPECT_FALSE(handler().encode());
    const std::string refusal = GetParam().encodeRefusal;
    if (refusal.empty()) {
        EXPECT_EQ(KSystem::logCapture(), "");
    } else {
        const std::string log = KSystem::logCapture();
        EXPECT_NE(log.find(": " + refusal + "\n"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, ImageContract, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imagetest
