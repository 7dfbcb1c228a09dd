// The handler table, the choice by extension and the shared pixel buffer.
#include "engine/image_handler.h"

#include <array>
#include <memory>

#include "engine/ksystem.h"

namespace {

struct Extension {
    std::string_view text;
    int32_t index;
};

constexpr Extension kExtensions[] = {
    {"bmp", K_IMAGE_BMP}, {"jpg", K_IMAGE_JPG}, {"tga", K_IMAGE_TGA},
    {"png", K_IMAGE_PNG}, {"gif", K_IMAGE_GIF}, {"dds", K_IMAGE_DDS},
};

// Only `a` is lowercased, so `b` must already be lowercase, as every table entry is; for example
// "PNG" against "png" becomes p, n, g and matches, and a length difference fails before any
// character is compared.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

std::span<uint32_t> sharedPixelBuffer() {
    // Made once, on the first call, and kept until the process exits; later calls return the same
    // words.
    static const std::unique_ptr<uint32_t[]> buffer(new uint32_t[kPixelBufferWords]);
    return {buffer.get(), kPixelBufferWords};
}

int32_t chooseImageHandler(std::string_view fileName) {
    // The last dot decides, so "a.tar.png" gives "png"; a name ending in "." gives an empty
    // extension, which matches no entry.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return -1;
    const std::string_view extension = fileName.substr(dot + 1);
    for (const Extension& known : kExtensions) {
        if (equalIgnoringCase(extension, known.text)) return known.index;
    }
    return -1;
}

KImageHandler* imageHandler(int32_t index) {
    using Getter = KImageHandler& (*)();
    static constexpr std::array<Getter, K_IMAGE_FORMATS> kHandlers = {
        bmpImageHandler, jpgImageHandler, tgaImageHandler,
        pngImageHandler, gifImageHandler, ddsImageHandler,
    };
    // Each getter returns its handler's function-local static, so the same index always yields the
    // same object.
    return index >= 0 && index < K_IMAGE_FORMATS ? &kHandlers[size_t(index)]() : nullptr;
}

bool imageFits(const char* module, uint32_t width, uint32_t height, std::span<uint32_t> pixels) {
    if (width == 0 || height == 0) {
        KSystem::logMessage("%s: image has no pixels", module);
        return false;
    }
    // An empty `pixels` means an info-only decode, so the limit is the shared buffer's size.
    const uint64_t capacity = pixels.empty() ? kPixelBufferWords : pixels.size();
    // The product is taken in 64 bits so that large widths and heights cannot wrap; 2048×2048
    // (4194304) fits the shared buffer exactly, while 2049×2048 fails.
    if (uint64_t(width) * uint64_t(height) > capacity) {
        KSystem::logMessage("%s: image of %ux%u pixels does not fit the pixel buffer", module,
                            width, height);
        return false;
    }
    return true;
}
