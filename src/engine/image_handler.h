// Image decoders: one handler per file format, chosen by the file name's
// extension, each turning a whole file held in memory into one image.
//
// Pixels are rows from top to bottom without gaps, each pixel one 32-bit word
// 0xAARRGGBB (bytes B, G, R, A in memory); formats without alpha write 255. A
// DDS file may deliver DXT5 blocks instead, which the texture uploads
// compressed (`uncompressed` false; width·height bytes of blocks).
//
// Every handler checks each length against the end of the data and refuses an
// image that does not fit the pixel buffer it is given; a failed decode logs one
// line beginning with the handler's module ("BMP:", "TGA:" ...) unless the file
// is simply not of its format, and returns false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// What a decode found out about the image.
struct KImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    bool uncompressed = true;  // 32-bit pixels; false for DXT5 blocks
};

// Words of the pixel buffer textures are decoded into (16 MiB).
inline constexpr size_t kPixelBufferWords = 4194304;

// The process's shared pixel buffer of kPixelBufferWords words, made on first
// use; main thread only.
std::span<uint32_t> sharedPixelBuffer();

class KImageHandler {
public:
    virtual ~KImageHandler() = default;

    // Decodes the file `data`. With an empty `pixels` only the image info is
    // produced (the image must still fit kPixelBufferWords); otherwise the
    // image is written to the front of `pixels`, and an image larger than
    // `pixels` fails. True on success.
    virtual bool decode(std::span<const uint8_t> data, KImageInfo* info,
                        std::span<uint32_t> pixels) = 0;
    // The game never encodes images: every handler refuses (DDS and GIF say so
    // in the log).
    virtual bool encode() { return false; }
};

// Handler indices, in the order of the extension table.
enum KImageFormat : int32_t {
    K_IMAGE_BMP = 0,
    K_IMAGE_JPG = 1,
    K_IMAGE_TGA = 2,
    K_IMAGE_PNG = 3,
    K_IMAGE_GIF = 4,
    K_IMAGE_DDS = 5,
    K_IMAGE_FORMATS = 6,
};

// The handler index for a file name by its extension (the text after the last
// "."), compared without regard to case: bmp, jpg, tga, png, gif, dds; -1 for any
// other name ("jpeg" is not recognised).
int32_t chooseImageHandler(std::string_view fileName);
// The one handler of each index; null outside 0..K_IMAGE_FORMATS-1.
KImageHandler* imageHandler(int32_t index);

// The handlers, each defined in its own file (image_bmp.cpp ...).
KImageHandler& bmpImageHandler();
KImageHandler& jpgImageHandler();
KImageHandler& tgaImageHandler();
KImageHandler& pngImageHandler();
KImageHandler& gifImageHandler();
KImageHandler& ddsImageHandler();

// Shared by the handlers: whether a width × height image fits `pixels` (or the
// shared buffer's size when `pixels` is empty), logging
// "<module>: image of WxH pixels does not fit the pixel buffer" when it does not
// (also for a zero width or height: "<module>: image has no pixels").
bool imageFits(const char* module, uint32_t width, uint32_t height, std::span<uint32_t> pixels);
// A 5-bit channel widened to 8 bits by shifting (31 becomes 248).
inline uint32_t expand5(uint32_t v) { return (v & 31u) << 3; }
