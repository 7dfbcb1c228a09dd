// The PNG image handler: libpng over a file in memory, rows decoded straight
// into the pixel buffer.
//
// libpng is told to turn every kind of PNG into 8-bit B, G, R, A bytes, which is
// the memory order of our 0xAARRGGBB words, so each row lands in its place with
// no second pass. libpng reports errors by longjmp: the jump lands in
// `readWithLibrary`, whose frame and every frame below it up to libpng's
// callbacks hold no objects with destructors.
//
// A chunk's length is a claim of the file. libpng buffers a whole text chunk
// (tEXt, zTXt, iTXt) before it looks at it, and a length it thinks too large only
// draws a warning, so a few bytes could ask for gigabytes. We use no ancillary
// chunk but tRNS, so all the others are skipped unread, and the limits libpng
// applies are set here rather than left to how the library was built.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "engine/image_handler.h"
#include "engine/ksystem.h"

namespace {

// The file being read and how far libpng has read it.
struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (source->size - source->pos < length) png_error(png, "unexpected end of data");
    std::memcpy(out, source->data + source->pos, length);
    source->pos += length;
}

[[noreturn]] void onLibraryError(png_structp png, png_const_charp message) {
    KSystem::logMessage("PNG: library error: %s", message);
    png_longjmp(png, 1);
}

void onLibraryWarning(png_structp, png_const_charp message) {
    KSystem::logMessage("PNG: library warning: %s", message);
}

// Asks libpng for 8-bit B, G, R, A rows whatever the file holds: palettes and
// grey become RGB, a transparency chunk becomes alpha, 16-bit samples keep
// their high byte, sub-byte samples are unpacked, and images without alpha get
// an opaque fourth byte.
void requestBgraRows(png_structp png, png_infop pngInfo) {
    const int colourType = png_get_color_type(png, pngInfo);
    const int bitDepth = png_get_bit_depth(png, pngInfo);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, pngInfo, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (bitDepth < 8) png_set_packing(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, pngInfo);
}

// Checks what the transformations deliver: 8-bit samples, four to a pixel (RGB
// with the filler byte, or RGBA).
bool checkRows(png_structp png, png_infop pngInfo) {
    const int bitDepth = png_get_bit_depth(png, pngInfo);
    if (bitDepth != 8) {
        KSystem::logMessage("PNG: unsupported bit depth (%d)", bitDepth);
        return false;
    }
    const int channels = png_get_channels(png, pngInfo);
    if (channels != 4) {
        KSystem::logMessage("PNG: unsupported number of channels (%d)", channels);
        return false;
    }
    return true;
}

// Largest chunk libpng may buffer; the chunks we keep (PLTE, tRNS) need under
// 1 KiB, and image data is streamed.
constexpr png_alloc_size_t kMaxChunkBytes = 8000000;

// Skips every ancillary chunk but tRNS without reading it into memory (libpng
// keeps IHDR, PLTE, tRNS, IDAT and IEND whatever it is told) and keeps images
// within what `pixels` (or the pixel buffer) can hold in either direction.
void limitWhatIsRead(png_structp png, std::span<uint32_t> pixels) {
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    const size_t words = pixels.empty() ? kPixelBufferWords : pixels.size();
    const auto side = static_cast<png_uint_32>(std::min<size_t>(words, PNG_UINT_31_MAX));
    png_set_user_limits(png, side, side);
}

// Reads every pass of every row into its place in `pixels`.
void readRows(png_structp png, uint32_t width, uint32_t height, int passes, uint32_t* pixels) {
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(pixels + size_t(y) * width), nullptr);
        }
    }
}

// Runs libpng from the header to the last row. The only frame a library error
// jumps to.
bool readWithLibrary(png_structp png, png_infop pngInfo, KImageInfo* info,
                     std::span<uint32_t> pixels) {
    if (setjmp(png_jmpbuf(png))) return false;
    limitWhatIsRead(png, pixels);
    png_read_info(png, pngInfo);
    const uint32_t width = png_get_image_width(png, pngInfo);
    const uint32_t height = png_get_image_height(png, pngInfo);
    if (!imageFits("PNG", width, height, pixels)) return false;
    const int passes = png_set_interlace_handling(png);
    requestBgraRows(png, pngInfo);
    if (!checkRows(png, pngInfo)) return false;
    const bool hasAlpha = (png_get_color_type(png, pngInfo) & PNG_COLOR_MASK_ALPHA) != 0;
    *info = KImageInfo{width, height, hasAlpha, true};
    if (pixels.empty()) return true;
    // The chunks after the image data are of no use to us, so png_read_end is
    // not called: trailing bytes a file may carry cannot fail a complete image.
    readRows(png, width, height, passes, pixels.data());
    return true;
}

class KImageHandlerPng : public KImageHandler {
public:
    bool decode(std::span<const uint8_t> data, KImageInfo* info,
                std::span<uint32_t> pixels) override {
        constexpr size_t kSignatureSize = 8;
        if (data.size() < kSignatureSize || png_sig_cmp(data.data(), 0, kSignatureSize) != 0) {
            return false;
        }
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onLibraryError,
                                                 onLibraryWarning);
        if (png == nullptr) {
            KSystem::logMessage("PNG: k_png_create_read_struct failed to initialize for decoding");
            return false;
        }
        png_infop pngInfo = png_create_info_struct(png);
        if (pngInfo == nullptr) {
            KSystem::logMessage("PNG: k_png_create_info_struct failed to initialize for decoding");
            png_destroy_read_struct(&png, nullptr, nullptr);
            return false;
        }
        MemorySource source{data.data(), data.size(), 0};
        png_set_read_fn(png, &source, readFromMemory);
        const bool ok = readWithLibrary(png, pngInfo, info, pixels);
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return ok;
    }
};

}  // namespace

KImageHandler& pngImageHandler() {
    static KImageHandlerPng handler;
    return handler;
}
