// Benchmark of drawn text: 10,000 characters of word-wrapped paragraphs laid
// out and drawn through the text batch per frame in the shared GL window (run
// under xvfb-run; without a display it reports an error). The buffer swap is
// not timed.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/krender.h"
#include "engine/resource_archive.h"
#include "font_bench_text.h"
#include "render_window.h"

namespace {

// A white 128×128 page as an uncompressed 24-bit BMP file; returns its path.
std::string writePage() {
    const std::string path = "/tmp/lumindra_text_bench_" + std::to_string(getpid()) + ".bmp";
    constexpr uint32_t kSide = 128, kRow = kSide * 3, kPixels = kRow * kSide;
    std::vector<uint8_t> file(54 + kPixels, 0xFF);
    const auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    put32(26, 1 | 24u << 16);  // planes, bits per pixel
    put32(30, 0);
    put32(34, kPixels);
    put32(38, 2835);
    put32(42, 2835);
    put32(46, 0);
    put32(50, 0);
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    return path;
}

void BM_TextDrawn(benchmark::State& state) {
    RenderWindow* window = sharedWindowOrSkip(state);
    if (!window) return;
    createDirectArchive();
    const std::string page = writePage();
    {
        KText font;
        if (!font.loadDescription(fontbench::description()) || !font.loadPage(0, page.c_str())) {
            state.SkipWithError("font did not load");
            std::remove(page.c_str());
            return;
        }
        const std::string text = fontbench::paragraphs(fontbench::kCharacters);
        resetDrawCallCount();
        for (auto _ : state) {
            setView(&window->kwindow, 0, 0, 0, 0, 0, 1, 1, true);
            font.drawMultiline(text.c_str(), -1, 40, 1240, 0, K_ALIGN_LEFT, 0, 4);
            state.PauseTiming();
            window->swap();
            resetFrameState();
            state.ResumeTiming();
        }
        state.counters["draw_calls_per_frame"] =
            double(drawCallCount()) / double(state.iterations());
        state.SetItemsProcessed(int64_t(state.iterations()) * fontbench::kCharacters);
    }  // the font's page goes while the context is there
    std::remove(page.c_str());
}
BENCHMARK(BM_TextDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace
