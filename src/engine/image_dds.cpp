// The DDS image handler: 32-bit pixels copied as they are, or DXT5 blocks handed on compressed.
//
// A file is the magic "DDS ", a 124-byte header and the data of the first
// image at byte 128; mipmaps after it are ignored. 32-bit pixels are stored as
// B, G, R, A bytes, which is already the pixel layout. DXT5 data is taken as
// width·height bytes, the size the texture upload expects. Any other pixel
// format is simply not one this handler reads and fails without a message.
#include <cstring>

#include "engine/image_handler.h"
#include "engine/image_rows.h"
#include "engine/ksystem.h"

namespace {

using imagerows::read32;

constexpr size_t kDataOffset = 128;
constexpr size_t kHeightAt = 12;
constexpr size_t kWidthAt = 16;
constexpr size_t kFormatFlagsAt = 80;
constexpr size_t kFourCcAt = 84;
constexpr size_t kBitCountAt = 88;
constexpr size_t kAlphaMaskAt = 104;
constexpr uint32_t kFourCcOnly = 4;

bool startsWith(std::span<const uint8_t> data, size_t at, const char (&text)[5]) {
    return std::memcmp(data.data() + at, text, 4) == 0;
}

// Whether width·height bytes of blocks fit `pixels` (or the shared buffer).
bool blocksFit(uint32_t width, uint32_t height, std::span<uint32_t> pixels) {
    if (width == 0 || height == 0) return imageFits("DDS", width, height, pixels);
    const uint64_t words = pixels.empty() ? kPixelBufferWords : pixels.size();
    if (uint64_t(width) * height > words * 4) {
        KSystem::logMessage("DDS: image of %ux%u pixels does not fit the pixel buffer", width,
                            height);
        return false;
    }
    return true;
}

class KImageHandlerDDS : public KImageHandler {
public:
    bool decode(std::span<const uint8_t> data, KImageInfo* info,
                std::span<uint32_t> pixels) override {
        if (data.size() < kDataOffset || !startsWith(data, 0, "DDS ")) return false;
        const uint32_t width = read32(data, kWidthAt);
        const uint32_t height = read32(data, kHeightAt);
        const bool uncompressed = read32(data, kBitCountAt) == 32;
        if (!uncompressed &&
            (read32(data, kFormatFlagsAt) != kFourCcOnly || !startsWith(data, kFourCcAt, "DXT5"))) {
            return false;
        }
        const bool fits = uncompressed ? imageFits("DDS", width, height, pixels)
                                       : blocksFit(width, height, pixels);
        if (!fits) return false;
        const size_t bytes = size_t(width) * height * (uncompressed ? 4 : 1);
        if (bytes > data.size() - kDataOffset) {
            KSystem::logMessage("DDS: pixel data is shorter than the image");
            return false;
        }
        const bool hasAlpha = !uncompressed || read32(data, kAlphaMaskAt) != 0;
        *info = {width, height, hasAlpha, uncompressed};
        if (!pixels.empty()) std::memcpy(pixels.data(), data.data() + kDataOffset, bytes);
        return true;
    }

    bool encode() override {
        KSystem::logMessage("DDS: encoding of DDS images is not supported yet");
        return false;
    }
};

}  // namespace

KImageHandler& ddsImageHandler() {
    static KImageHandlerDDS handler;
    return handler;
}
