// Benchmark of multi-line text layout without a window: 10,000 characters of
// word-wrapped paragraphs laid out, measured and walked for drawing per frame
// (no page is loaded, so drawing costs only the walk). The drawn frame is in
// text_draw_bench.cpp.
#include <benchmark/benchmark.h>

#include "font_bench_text.h"

namespace {

void BM_TextLayoutHeadless(benchmark::State& state) {
    KText font;
    if (!font.loadDescription(fontbench::description())) {
        state.SkipWithError("font description did not load");
        return;
    }
    const std::string text = fontbench::paragraphs(fontbench::kCharacters);
    const auto align = int32_t(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            font.getMultilineHeight(text.c_str(), -1, 40, 640, 0, align, 0, -1));
        font.drawMultiline(text.c_str(), -1, 40, 640, 0, align, 0, -1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * fontbench::kCharacters);
}
BENCHMARK(BM_TextLayoutHeadless)
    ->Arg(K_ALIGN_LEFT)
    ->Arg(K_ALIGN_JUSTIFY)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
