// Benchmark of one logic step of a playing world with 1,000 animated elements:
// 600 in the play scene and 400 in a passive overlay opened over it, so both
// scenes' scripts and updates run. Every element has keyframe tracks for its
// position, angle and alpha; every third follows a parent; a tenth are fading.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ksystem.h"
#include "scene/scene_loader.h"
#include "scene/world.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPlayElements = 600;
constexpr int kOverlayElements = 400;
constexpr double kStepBudgetSeconds = 0.01;

void writeElements(std::ofstream& scene, int count) {
    scene << "V 1\nO root\n";
    for (int e = 0; e < count; ++e) {
        scene << "O piece_" << e << "\n"
              << "D 40 30\n"
              << "X 3\nK 0 " << (e * 7) % 600 << "\nK 100 " << (e * 7) % 600 + 50 << "\nK 200 "
              << (e * 7) % 600 << "\n"
              << "Y 3\nK 0 " << (e * 13) % 400 << "\nK 150 " << (e * 13) % 400 + 30 << "\nK 300 "
              << (e * 13) % 400 << "\n"
              << "A 2\nK 0 0\nK 400 360\n"
              << "B 2\nK 0 100\nK 250 60\n";
        if (e % 3 == 2) scene << "p " << e + 2 << " " << e + 1 << "\n";
    }
}

void writeScene(const fs::path& folder, const std::string& name, int elements,
                const std::string& script) {
    fs::create_directories(folder);
    std::ofstream scene(folder / ("_" + name + ".scene"));
    writeElements(scene, elements);
    std::ofstream(folder / ("_" + name + ".script")) << script;
}

// The generated game, made once per process and removed when it ends.
struct StepGame {
    StepGame() : root(fs::temp_directory_path() / ("lumindra_bench_step_" + std::to_string(getpid()))) {
        fs::remove_all(root);
        fs::create_directories(root / "data/_interface/_scripts");
        std::ofstream(root / "data/_interface/_scripts/common_all.script") << "\n";
        std::ofstream(root / "data/_interface/_scripts/common_all_post.script") << "\n";
        std::ofstream(root / "data/scenes.cfg") << "data/startup\ndata/_interface/overlay\n";
        writeScene(root / "data/startup", "startup", kPlayElements,
                   "on !opened {\n    open +overlay\n}\n"
                   "always {\n    set #Count 0\n    for_each %p $piece_ALL[] {\n"
                   "        add #Count 1\n    }\n}\n");
        writeScene(root / "data/_interface/overlay", "overlay", kOverlayElements,
                   "init {\n    set #Is_passive_scene 1\n}\n"
                   "on !opened {\n    fadeout_fx $piece[] 100\n}\n");
    }
    ~StepGame() { fs::remove_all(root); }

    fs::path root;
};

// A world of the generated game brought to play with the overlay open.
void startWorld(HoWorld& world) {
    world.initializeScripts();
    loadWorld(world, nullptr);
    for (int i = 0; i < 100; ++i) world.step();
}

void BM_WorldStepThousandAnimatedElements(benchmark::State& state) {
    static const StepGame game;
    const std::string previous = KSystem::dataPath();
    KSystem::setDataPath(game.root.string(), true);
    HoWorld world;
    startWorld(world);
    if (world.flow().playScene() == nullptr || world.flow().zoomSlots()[0].scene == nullptr) {
        state.SkipWithError("the generated game did not reach its overlay");
    }
    for (auto _ : state) world.step();
    state.counters["elements"] = double(kPlayElements + kOverlayElements);
    // The share of the 10 ms a logic step may take, in percent: seconds per
    // step divided by 0.0001 s.
    state.counters["budget_percent"] = benchmark::Counter(
        kStepBudgetSeconds / 100.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    KSystem::setDataPath(previous, true);
}
BENCHMARK(BM_WorldStepThousandAnimatedElements)->Unit(benchmark::kMicrosecond);

}  // namespace
