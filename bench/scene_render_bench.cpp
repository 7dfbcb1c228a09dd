// Benchmark of the world's render pass: a play scene of 1,000 elements over 20
// textures, drawn in a 1280×768 window, with the draw calls each frame costs.
//
// The argument is how many elements in a row, in depth order, share a texture:
// 50 gives 20 texture changes a frame, 1 a change at every element. The timed
// part is HoWorld::render (render list, occluders, the element walk and the GL
// calls it makes); the buffer swap that lets the driver finish is left out. The
// headless run times the same pass without a renderer. The drawn run needs a
// display (run it under xvfb-run); without one it reports an error.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/kbatch.h"
#include "engine/krender.h"
#include "engine/ktexture.h"
#include "media/resource_cache.h"
#include "render_window.h"
#include "scene/world.h"

namespace {

constexpr int kElements = 1000;
constexpr int kTextures = 20;
constexpr uint32_t kSide = 32;
constexpr float kElementSide = 40;

// A world playing a scene of kElements elements, nearest first, each showing
// texture (depth index / runLength) mod kTextures at a fixed pseudo-random place.
class SceneOfElements {
public:
    explicit SceneOfElements(int runLength) {
        world_.initializeScripts();
        world_.startup().setStage(HoStage::kPlaying);
        HoScene* hall = world_.addScene(intern("hall"));
        std::vector<HoElement*> elements;
        uint32_t state = 12345;
        for (int i = 0; i < kElements; ++i) {
            HoElement* e =
                world_.createElement(hall, nullptr, intern("spot_" + std::to_string(i)));
            state = state * 1664525u + 1013904223u;
            e->baseX = float(state >> 8 & 1023) + 100;
            e->baseY = float(state >> 20 & 511) + 100;
            e->baseZ = float(i);
            e->width = e->height = kElementSide;
            hall->updateOrder.push_back(e);
            elements.push_back(e);
        }
        world_.flow().gotoScene(hall, nullptr, 0);
        for (int i = 0; i < 60 && world_.flow().transition() != HoTransition::kIdle; ++i) {
            world_.step();
        }
        // The pictures are made after the scene's resources were requested:
        // there are no files to load them from.
        std::vector<HoTexture*> textures;
        std::vector<uint32_t> pixels(kSide * kSide);
        for (int t = 0; t < kTextures; ++t) {
            HoTexture* texture =
                world_.resources().getTexture("data/t" + std::to_string(t) + ".png", false, false);
            delete texture->texture;
            texture->texture = new KTexture();
            std::fill(pixels.begin(), pixels.end(), 0xFF000000u | uint32_t(t * 12) << 16 | 128u);
            texture->texture->uploadPixels(pixels.data(), kSide, kSide, true);
            textures.push_back(texture);
        }
        for (int i = 0; i < kElements; ++i) {
            elements[size_t(i)]->image.texture = textures[size_t(i / runLength % kTextures)];
        }
    }

    HoWorld& world() { return world_; }

private:
    HoWorld world_;
};

void BM_SceneRenderPassHeadless(benchmark::State& state) {
    // Without a renderer. It is registered before every benchmark that opens the
    // shared window (this file sorts before the sprite batch's), so that in a
    // whole run it comes first; a filter that runs it after them skips it.
    if (rendererReady()) {
        state.SkipWithError("a renderer is up; the headless pass runs in a program of its own");
        return;
    }
    SceneOfElements scene(50);
    for (auto _ : state) scene.world().render();
}
BENCHMARK(BM_SceneRenderPassHeadless)->Unit(benchmark::kMicrosecond);

void BM_SceneRenderPass(benchmark::State& state) {
    RenderWindow* window = sharedWindowOrSkip(state);
    if (!window) return;
    auto scene = std::make_unique<SceneOfElements>(int(state.range(0)));
    HoWorld& world = scene->world();
    resetDrawCallCount();
    for (auto _ : state) {
        world.render();
        state.PauseTiming();
        window->swap();
        resetFrameState();
        state.ResumeTiming();
    }
    state.counters["draw_calls_per_frame"] = double(drawCallCount()) / double(state.iterations());
    state.counters["texture_changes"] = double((kElements + state.range(0) - 1) / state.range(0));
    scene.reset();  // its textures go while the context is there
}
BENCHMARK(BM_SceneRenderPass)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
