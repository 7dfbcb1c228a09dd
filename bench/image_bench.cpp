// Benchmarks of the image decoders on the same 1280×768 picture in every format,
// side by side with stb_image and, for PNG and JPEG, with the bare libraries
// decoding into BGRA rows (the floor our handlers build on).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "engine/image_handler.h"

namespace {

namespace fs = std::filesystem;

// Must match the size passed to convert in Pictures; each decode counts 1280 × 768 = 983,040
// pixels, 0.98304 megapixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 768;

// The picture in each format, written once per process by ImageMagick from one
// smooth random image (so that the compressed formats see realistic content).
struct Pictures {
    // Makes a smooth fractal PNG from a fixed seed, then converts it: truecolor BMP and TGA, a
    // 256-colour GIF, PNG, and JPEG at quality 90. Paths are single-quoted for the shell.
    Pictures() : folder(fs::temp_directory_path() / ("lumindra_bench_images_" + std::to_string(getpid()))) {
        fs::create_directories(folder);
        const std::string source = (folder / "source.png").string();
        run("-seed 7 -size 1280x768 plasma:fractal -blur 0x1 '" + source + "'");
        run("'" + source + "' -type TrueColor '" + path("bmp") + "'");
        run("'" + source + "' -type TrueColor '" + path("tga") + "'");
        run("'" + source + "' -colors 256 '" + path("gif") + "'");
        run("'" + source + "' '" + path("png") + "'");
        run("'" + source + "' -quality 90 '" + path("jpg") + "'");
    }
    ~Pictures() { fs::remove_all(folder); }

    std::string path(const char* extension) const {
        return (folder / (std::string("picture.") + extension)).string();
    }
    // Runs convert through the shell with its error output discarded; a failure is only reported
    // on stderr, leaving that file missing or empty.
    static void run(const std::string& args) {
        const std::string command = "/usr/bin/convert " + args + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    }

    fs::path folder;
};

const std::vector<uint8_t>& pictureBytes(const char* extension) {
    // Built on the first call, which writes every picture.
    static const Pictures pictures;
    static std::vector<uint8_t> cache[K_IMAGE_FORMATS];
    // The handler index of a dummy name with this extension picks one cache slot per format; an
    // empty slot is read from the file, again on each call while it stays empty.
    const int32_t index = chooseImageHandler(std::string("x.") + extension);
    std::vector<uint8_t>& bytes = cache[index];
    if (bytes.empty()) {
        std::ifstream in(pictures.path(extension), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
}

void setPixelCounter(benchmark::State& state) {
    // An iteration-invariant rate multiplies the value by the iteration count and divides by
    // elapsed time, giving megapixels decoded per second.
    state.counters["megapixels_per_second"] = benchmark::Counter(
        double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ours(benchmark::State& state, const char* extension) {
    const std::vector<uint8_t>& bytes = pictureBytes(extension);
    KImageHandler* handler = imageHandler(chooseImageHandler(std::string("x.") + extension));
    // The decoder writes into a shared buffer, so no output allocation is timed.
    const std::span<uint32_t> pixels = sharedPixelBuffer();
    KImageInfo info;
    for (auto _ : state) {
        if (!handler->decode(bytes, &info, pixels)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    setPixelCounter(state);
}

void BM_StbImage(benchmark::State& state, const char* extension) {
    const std::vector<uint8_t>& bytes = pictureBytes(extension);
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        // Four requested channels give RGBA output; stb allocates it per call, so allocation and
        // free are timed.
        stbi_uc* decoded = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
        if (decoded == nullptr) state.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(decoded);
        stbi_image_free(decoded);
    }
    setPixelCounter(state);
}

// libpng's simplified reader straight into BGRA rows.
void BM_BareLibpng(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = pictureBytes("png");
    const std::span<uint32_t> pixels = sharedPixelBuffer();
    for (auto _ : state) {
        png_image image{};
        // The simplified API needs the version set and the rest zeroed before a read begins.
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
            state.SkipWithError("libpng failed");
        }
        image.format = PNG_FORMAT_BGRA;
        // A row stride of 0 packs rows at the image width, so the buffer must hold 1280 × 768
        // pixels.
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    setPixelCounter(state);
}

// manager comes first so that the pointer libjpeg keeps in info->err can be cast back to the whole
// JpegError.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump back to the setjmp in
// bareJpeg.
void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// libjpeg decoding straight into BGRA rows.
bool bareJpeg(const std::vector<uint8_t>& bytes, uint32_t* out) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    // setjmp returns 0 when set and 1 after jpegFail jumps, which then frees the decoder and
    // reports failure.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    // JCS_EXT_BGRA, a libjpeg-turbo colour space, gives 4 bytes per pixel, so each row is
    // output_width uint32_t values.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // Row r starts r × width pixels in: row 2 of a 1280-wide image at out + 2560.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out + size_t(info.output_scanline) * info.output_width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

void BM_BareLibjpeg(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = pictureBytes("jpg");
    const std::span<uint32_t> pixels = sharedPixelBuffer();
    for (auto _ : state) {
        if (!bareJpeg(bytes, pixels.data())) state.SkipWithError("libjpeg failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    setPixelCounter(state);
}

// Each format lists our decoder, then for PNG and JPEG the bare library, then stb_image, so they
// read side by side.
BENCHMARK_CAPTURE(BM_Ours, bmp, "bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StbImage, bmp, "bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, tga, "tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StbImage, tga, "tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, gif, "gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StbImage, gif, "gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StbImage, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, jpg, "jpg")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StbImage, jpg, "jpg")->Unit(benchmark::kMillisecond);

}  // namespace
