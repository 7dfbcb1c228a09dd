// Benchmark of the sprite renderer: frames of 5,000 textured quads from 10 textures in a
// 1280×768 window, with the draw calls each frame costs.
//
// The quads come in runs of one texture; the argument is the run length: 500
// is a scene drawn texture by texture (one draw call per texture), 1 changes
// the texture at every quad (one draw call per quad). A frame is the view with
// its clear, the quads, the flush, the buffer swap and the frame reset. It needs
// a display (run it under xvfb-run); without one it reports an error and the
// other benchmarks run as usual.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/kbatch.h"
#include "engine/krender.h"
#include "engine/ktexture.h"
#include "engine/kwindow.h"
#include "engine/platform/sdl_window.h"
#include "render_window.h"

namespace {

constexpr int kQuadsPerFrame = 5000;
constexpr int kTextures = 10;
constexpr uint32_t kSpriteSide = 32;

// Sprites with an opaque middle and a half-transparent rim, one colour each.
std::vector<std::unique_ptr<KTexture>> makeSprites() {
    std::vector<std::unique_ptr<KTexture>> sprites;
    std::vector<uint32_t> pixels(kSpriteSide * kSpriteSide);
    for (int t = 0; t < kTextures; t++) {
        for (uint32_t y = 0; y < kSpriteSide; y++) {
            for (uint32_t x = 0; x < kSpriteSide; x++) {
                const bool rim = x < 4 || y < 4 || x >= kSpriteSide - 4 || y >= kSpriteSide - 4;
                pixels[y * kSpriteSide + x] = (rim ? 0x80000000u : 0xFF000000u) |
                                              uint32_t(t * 25) << 16 | uint32_t(255 - t * 25) << 8 |
                                              128u;
            }
        }
        sprites.push_back(std::make_unique<KTexture>());
        sprites.back()->filter = K_FILTER_LINEAR;
        sprites.back()->uploadPixels(pixels.data(), kSpriteSide, kSpriteSide, true);
    }
    return sprites;
}

// Where each quad goes: spread over the screen by a fixed pseudo-random walk.
std::vector<KPoint> quadPositions() {
    std::vector<KPoint> positions;
    uint32_t state = 12345;
    for (int i = 0; i < kQuadsPerFrame; i++) {
        state = state * 1664525u + 1013904223u;
        positions.push_back({float(state >> 8 & 1023) + 100, float(state >> 20 & 511) + 100});
    }
    return positions;
}

void drawFrame(RenderWindow& window, KBatch& batch,
               const std::vector<std::unique_ptr<KTexture>>& sprites,
               const std::vector<KPoint>& positions, int runLength) {
    setView(&window.kwindow, 0, 0, 0, 0, 0, 1, 1, true);
    constexpr float s = kSpriteSide + 0.5f;
    constexpr KPoint source[4] = {{0.5f, 0.5f}, {s, 0.5f}, {s, s}, {0.5f, s}};
    for (int i = 0; i < kQuadsPerFrame; i++) {
        bindTexture(batch, sprites[i / runLength % kTextures].get(), K_BLEND_MODE_NORMAL);
        const KPoint p = positions[i];
        const KPoint destination[4] = {p,
                                       {p.x + kSpriteSide, p.y},
                                       {p.x + kSpriteSide, p.y + kSpriteSide},
                                       {p.x, p.y + kSpriteSide}};
        batch.addQuad(source, destination);
    }
    batch.flush();
    window.swap();
    resetFrameState();
}

void BM_RenderFiveThousandQuads(benchmark::State& state) {
    RenderWindow* window = sharedWindowOrSkip(state);
    if (!window) return;
    const auto sprites = makeSprites();
    const auto positions = quadPositions();
    KBatch batch;
    batch.setCapacity(6144);
    const int runLength = int(state.range(0));
    resetDrawCallCount();
    for (auto _ : state) drawFrame(*window, batch, sprites, positions, runLength);
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls_per_frame"] = double(drawCallCount()) / double(state.iterations());
    bindTexture(batch, nullptr, K_BLEND_MODE_NORMAL);
}
BENCHMARK(BM_RenderFiveThousandQuads)
    ->Arg(500)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
