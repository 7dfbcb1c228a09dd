// The Jpeg image handler: libjpeg over a file in memory, rows decoded straight
// into the pixel buffer.
//
// libjpeg-turbo's B, G, R, A output colour space is the memory order of our
// 0xAARRGGBB words (with an opaque fourth byte), for colour and grey files
// alike, so each scanline lands in its place with no second pass. libjpeg
// reports fatal errors through `error_exit`, which we make longjmp back into
// `readWithLibrary`; that frame and every frame below it up to libjpeg's
// callbacks hold no objects with destructors.
#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "engine/image_handler.h"
#include "engine/ksystem.h"

#ifndef JCS_EXTENSIONS
#error "the Jpeg handler needs libjpeg-turbo's extended output colour spaces"
#endif

namespace {

// The library's error manager followed by where a fatal error returns to.
struct JpegErrors {
    jpeg_error_mgr library;
    jmp_buf jump;
};

[[noreturn]] void onLibraryError(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    KSystem::logMessage("Jpeg: library error: %s", message);
    longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings (a corrupt or cut-off stream the library decodes anyway) go to the
// log instead of standard error.
void onLibraryMessage(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    KSystem::logMessage("Jpeg: library warning: %s", message);
}

// Only grey and three-component colour files can become our pixels.
bool supportedComponents(const jpeg_decompress_struct& cinfo) {
    if (cinfo.num_components == 1 || cinfo.num_components == 3) return true;
    KSystem::logMessage("Jpeg: unsupported number of color components (%d)", cinfo.num_components);
    return false;
}

// Decodes the scanlines into their rows of `pixels`, several at a time so the
// library can upsample straight into them.
void readRows(jpeg_decompress_struct* cinfo, uint32_t* pixels) {
    constexpr JDIMENSION kRowsPerCall = 16;
    JSAMPROW rows[kRowsPerCall];
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, cinfo->output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = reinterpret_cast<JSAMPROW>(pixels + size_t(first + i) * cinfo->output_width);
        }
        jpeg_read_scanlines(cinfo, rows, count);
    }
}

// Runs libjpeg from the header to the last scanline. The only frame a library
// error jumps to.
bool readWithLibrary(jpeg_decompress_struct* cinfo, JpegErrors* errors,
                     std::span<const uint8_t> data, KImageInfo* info, std::span<uint32_t> pixels) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(cinfo, TRUE);
    if (!supportedComponents(*cinfo)) return false;
    cinfo->out_color_space = JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(cinfo);
    if (!imageFits("Jpeg", cinfo->output_width, cinfo->output_height, pixels)) return false;
    *info = KImageInfo{cinfo->output_width, cinfo->output_height, false, true};
    if (pixels.empty()) return true;
    jpeg_start_decompress(cinfo);
    readRows(cinfo, pixels.data());
    jpeg_finish_decompress(cinfo);
    return true;
}

class KImageHandlerJpg : public KImageHandler {
public:
    bool decode(std::span<const uint8_t> data, KImageInfo* info,
                std::span<uint32_t> pixels) override {
        jpeg_decompress_struct cinfo{};
        JpegErrors errors{};
        cinfo.err = jpeg_std_error(&errors.library);
        errors.library.error_exit = onLibraryError;
        errors.library.output_message = onLibraryMessage;
        const bool ok = readWithLibrary(&cinfo, &errors, data, info, pixels);
        jpeg_destroy_decompress(&cinfo);
        return ok;
    }
};

}  // namespace

KImageHandler& jpgImageHandler() {
    static KImageHandlerJpg handler;
    return handler;
}
