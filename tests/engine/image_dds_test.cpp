// DDS decoding: 32-bit pixels against ImageMagick's reading, DXT5 blocks against the
// file's own bytes, and the formats and damaged files that are refused.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/image_test_support.h"

namespace {

using namespace imagetest;

// Writes v as four little-endian bytes.
std::string le32(uint32_t v) { return {char(v & 255), char(v >> 8 & 255), char(v >> 16 & 255), char(v >> 24)}; }

// A 128-byte header: size, flags, height, width, the pixel format at byte 76.
std::string ddsHeader(uint32_t width, uint32_t height, uint32_t formatFlags, const char* fourCc,
                      uint32_t bits, uint32_t alphaMask) {
    // The "DDS " magic, then the header size of 124, the flags word, the height and the width, in
    // that order.
    std::string out = "DDS " + le32(124) + le32(0x1007) + le32(height) + le32(width);
    // The pixel format starts at byte 76; the zero-filled fields before it are not needed here.
    out.resize(76, '\0');
    // The pixel-format size of 32, its flags, the four-character code and the bit count land at
    // bytes 76, 80, 84 and 88.
    out += le32(32) + le32(formatFlags) + std::string(fourCc, 4) + le32(bits);
    // The red, green and blue masks are fixed; only the alpha mask varies between cases.
    out += le32(0xFF0000) + le32(0xFF00) + le32(0xFF) + le32(alphaMask);
    // The rest of the 128-byte header stays zero, and pixel data starts right after it.
    out.resize(128, '\0');
    return out;
}

class Dds : public ::testing::Test {
protected:
    // Returns the written bytes rather than the path, for checks on the header and pixel data.
    static std::string make(const std::string& source, const std::string& options,
                            const std::string& file) {
        EXPECT_TRUE(magick(source + " " + options + " " + quotedPath(file))) << file;
        return readBytes(workPath(file));
    }
};

// A 37x23 image whose alpha grows from left to right, since -fx i/w sets each pixel to its column
// over the width.
constexpr const char* kAlphaSource = "-size 37x23 -seed 5 plasma:fractal -alpha set -channel A "
                                     "-fx i/w +channel";

TEST_F(Dds, ThirtyTwoBitPixelsMatchImageMagick) {
    const std::string bytes = make(kAlphaSource, "-define dds:compression=none", "a32.dds");
    // A zero four-character code and a bit count of 32 show the file is uncompressed 32-bit data.
    ASSERT_EQ(bytes.substr(84, 4), std::string(4, '\0'));
    ASSERT_EQ(uint8_t(bytes[88]), 32);
    const Decoded ours = decodeFile(workPath("a32.dds"));
    ASSERT_TRUE(ours.ok) << ours.log;
    EXPECT_EQ(ours.info.width, 37u);
    EXPECT_EQ(ours.info.height, 23u);
    EXPECT_TRUE(ours.info.hasAlpha);
    EXPECT_TRUE(ours.info.uncompressed);
    // The whole word lists are compared directly, with no per-pixel report.
    EXPECT_EQ(ours.words, magickPixels(workPath("a32.dds")).words);
}

// Without an alpha mask the fourth byte is still copied as it is; only the flag changes.
TEST_F(Dds, ThirtyTwoBitPixelsAreCopiedAsTheyAre) {
    const std::string pixels = le32(0x11223344) + le32(0xAABBCCDD);
    struct Case {
        uint32_t alphaMask;
        bool hasAlpha;
    };
    // The same pixels with and without an alpha mask; only hasAlpha may differ.
    for (const Case c : {Case{0, false}, Case{0xFF000000, true}}) {
        SCOPED_TRACE(c.alphaMask);
        // A 2x1 image, so the eight pixel bytes are exactly the pixel data.
        const Decoded ours = decodeBytes("x.dds", ddsHeader(2, 1, 0x41, "\0\0\0\0", 32, c.alphaMask) + pixels);
        ASSERT_TRUE(ours.ok) << ours.log;
        EXPECT_EQ(ours.info.hasAlpha, c.hasAlpha);
        // Each word comes out as its four stored bytes read little-endian, so the fourth byte
        // survives even with no alpha mask.
        EXPECT_EQ(ours.words, (std::vector<uint32_t>{0x11223344, 0xAABBCCDD}));
    }
}

// DXT5 data is handed on as width·height bytes of blocks; mipmaps after it are ignored.
TEST_F(Dds, Dxt5BlocksAreHandedOnCompressed) {
    struct Case {
        const char* options;
        const char* file;
    };
    const Case cases[] = {
        {"-define dds:compression=dxt5", "mips.dds"},
        {"-define dds:compression=dxt5 -define dds:mipmaps=0", "single.dds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A 16x8 image, which is two rows of four 4x4 blocks.
        const std::string bytes = make("-size 16x8 gradient:red-blue -alpha set -channel A -fx i/w +channel",
                                       c.options, c.file);
        // Byte 84 holds the four-character code.
        ASSERT_EQ(bytes.substr(84, 4), "DXT5");
        const Decoded ours = decodeFile(workPath(c.file));
        ASSERT_TRUE(ours.ok) << ours.log;
        EXPECT_EQ(ours.info.width, 16u);
        EXPECT_EQ(ours.info.height, 8u);
        EXPECT_TRUE(ours.info.hasAlpha);
        // DXT5 is reported as still compressed, unlike the 32-bit files.
        EXPECT_FALSE(ours.info.uncompressed);
        // The blocks are read back from the shared pixel buffer, where the test expects
        // decodeFile's output to be.
        const auto* blocks = reinterpret_cast<const char*>(sharedPixelBuffer().data());
        // At 16 bytes per 4x4 block, eight blocks make 16·8 = 128 bytes, and they follow the
        // 128-byte header. Only these bytes are compared, so any mipmap data after them plays no
        // part.
        EXPECT_EQ(std::string(blocks, 128), bytes.substr(128, 128));
    }
}

TEST_F(Dds, OtherFormatsAreRefusedWithoutAMessage) {
    const std::string opaque = "-size 16x8 gradient:red-blue";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // DXT1 and 24-bit data are valid files that the handler declines. The other three cases change
    // the flags, the magic or the length, and all of them must fail with nothing logged.
    const Case cases[] = {
        {"DXT1", make(opaque, "-define dds:compression=dxt1", "dxt1.dds")},
        {"24-bit pixels", make(opaque, "-define dds:compression=none", "rgb24.dds")},
        {"DXT5 code without the four-character-code flag alone",
         ddsHeader(4, 4, 0x5, "DXT5", 0, 0) + std::string(16, '\0')},
        {"another magic", "DDS_" + ddsHeader(4, 4, 0x41, "\0\0\0\0", 32, 0).substr(4) +
                              std::string(64, '\0')},
        {"under 128 bytes", ddsHeader(1, 1, 0x41, "\0\0\0\0", 32, 0).substr(0, 127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded ours = decodeBytes("x.dds", c.bytes);
        EXPECT_FALSE(ours.ok);
        EXPECT_EQ(ours.log, "");
    }
}

TEST_F(Dds, BadFilesFailWithTheirReason) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // A 4x4 image at 32 bits needs 64 bytes, and an 8x4 DXT5 image needs 32, so 63 and 31 bytes
    // are one short. A 4096x4096 DXT5 image passes the size check and fails only on its data. A
    // 0xFFFFFFFF square must not wrap when its pixel count is computed.
    const Case cases[] = {
        {"32-bit pixels one byte short",
         ddsHeader(4, 4, 0x41, "\0\0\0\0", 32, 0) + std::string(63, '\0'),
         "DDS: pixel data is shorter than the image"},
        {"DXT5 blocks one byte short", ddsHeader(8, 4, 4, "DXT5", 0, 0) + std::string(31, '\0'),
         "DDS: pixel data is shorter than the image"},
        {"a 4096x4096 DXT5 image without its data", ddsHeader(4096, 4096, 4, "DXT5", 0, 0),
         "DDS: pixel data is shorter than the image"},
        {"zero height", ddsHeader(4, 0, 0x41, "\0\0\0\0", 32, 0), "DDS: image has no pixels"},
        {"zero width, DXT5", ddsHeader(0, 4, 4, "DXT5", 0, 0), "DDS: image has no pixels"},
        {"32-bit, 4097x4096", ddsHeader(4097, 4096, 0x41, "\0\0\0\0", 32, 0),
         "DDS: image of 4097x4096 pixels does not fit the pixel buffer"},
        {"DXT5, 8192x4097", ddsHeader(8192, 4097, 4, "DXT5", 0, 0),
         "DDS: image of 8192x4097 pixels does not fit the pixel buffer"},
        {"32-bit, 0xFFFFFFFF square", ddsHeader(0xFFFFFFFF, 0xFFFFFFFF, 0x41, "\0\0\0\0", 32, 0),
         "DDS: image of 4294967295x4294967295 pixels does not fit the pixel buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded ours = decodeBytes("bad.dds", c.bytes);
        EXPECT_FALSE(ours.ok);
        // The message must follow the ": " that ends a log line's prefix.
        EXPECT_NE(ours.log.find(": " + c.message + "\n"), std::string::npos) << ours.log;
        // Exactly one line may be logged.
        EXPECT_EQ(std::count(ours.log.begin(), ours.log.end(), '\n'), 1) << ours.log;
    }
}

// The blocks need width·height bytes of the buffer, a quarter of its words (the
// image contract checks the buffer of 32-bit pixels).
TEST_F(Dds, Dxt5BlocksNeedAQuarterOfTheirPixelsInWords) {
    // An 8x4 image needs 8·4 = 32 bytes of blocks. Every byte is 0x5A, so each copied word reads
    // 0x5A5A5A5A whatever the byte order.
    const std::string dxt5 = ddsHeader(8, 4, 4, "DXT5", 0, 0) + std::string(32, '\x5A');
    struct Case {
        const char* what;
        size_t words;
        bool ok;
    };
    const Case cases[] = {
        {"8 words", 8, true},
        {"7 words", 7, false},
        {"info alone", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four guard words follow the span the handler is given.
        std::vector<uint32_t> pixels(c.words + 4, 0xDEADBEEF);
        KImageInfo info;
        EXPECT_EQ(ddsImageHandler().decode(
                      {reinterpret_cast<const uint8_t*>(dxt5.data()), dxt5.size()}, &info,
                      std::span(pixels).first(c.words)),
                  c.ok);
        // A successful decode fills every word it is given, 32 bytes making 8 words. A refusal
        // writes nothing, and information alone passes no words at all.
        const size_t written = c.ok ? c.words : 0;
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.begin() + ptrdiff_t(written),
                                [](uint32_t w) { return w == 0x5A5A5A5A; }));
        // The guard words, and on refusal every word, must keep their starting value.
        EXPECT_TRUE(std::all_of(pixels.begin() + ptrdiff_t(written), pixels.end(),
                                [](uint32_t w) { return w == 0xDEADBEEF; }));
    }
}

}  // namespace
