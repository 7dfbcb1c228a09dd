// PNG writing through libpng.
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Deleter for the unique_ptr below, so the file is closed on every return path of writePngFile.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng calls this on an error. The message is stored in the std::string registered as the error
// pointer, then png_longjmp returns to the setjmp in writePngFile.
void reportPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors fail the write.
void ignorePngWarning(png_structp, png_const_charp) {}

}  // namespace

bool writePngFile(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height,
                  std::string* error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, error, reportPngError, ignorePngWarning);
    // Either creation can fail. Destroying with a null png is allowed, so one branch covers both
    // failures.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    // Rows are the words' bytes as they lie in memory: blue, green, red, alpha.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        rows[size_t(y)] =
            reinterpret_cast<png_bytep>(const_cast<uint32_t*>(pixels + size_t(y) * size_t(width)));
    }
    // Control comes back here after reportPngError. error already holds libpng's message and is
    // prefixed with the path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "cannot write '" + path + "': " + *error;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The 0xAARRGGBB words lie in memory as B, G, R, A on a little-endian machine. png_set_bgr
    // swaps the first three bytes into RGB order, and the filler after the colour drops the fourth
    // byte, so each 4-byte pixel becomes 3 bytes of RGB.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Write errors held in stdio's buffer appear only on flush; the deleter closes the file
    // afterwards.
    if (std::fflush(file.get()) != 0) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}
