// Benchmarks of loading a whole generated game: 200 scenes of 100 elements each,
// with a script per scene, from the scene list to the game start; and a game of
// one scene whose elements form a chain listed child before parent.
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

constexpr int kScenes = 200;
constexpr int kElementsPerScene = 100;

void writeScene(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    std::ofstream scene(folder / ("_" + name + ".scene"));
    scene << "V 1\n";
    for (int e = 0; e < kElementsPerScene; ++e) {
        scene << "O item_" << e << "\nX 1\nK " << (e * 7) % 600 << "\nY 1\nK " << (e * 13) % 400
              << "\n";
    }
    std::ofstream script(folder / ("_" + name + ".script"));
    script << "task take_item {\n    do {\n        add #Taken 1\n        complete\n    }\n}\n"
              "init {\n    set #Taken 0\n    enable @take_item\n}\n";
}

// The generated game, made once per process and removed when it ends.
struct GeneratedGame {
    GeneratedGame()
        : root(fs::temp_directory_path() / ("lumindra_bench_game_" + std::to_string(getpid()))) {
        fs::remove_all(root);
        fs::create_directories(root / "data/_interface/_scripts");
        std::ofstream(root / "data/_interface/_scripts/common_all.script") << "\n";
        std::ofstream(root / "data/_interface/_scripts/common_all_post.script") << "\n";
        std::ofstream list(root / "data/scenes.cfg");
        for (int s = 0; s < kScenes; ++s) {
            const std::string name = std::string("s").append(std::to_string(s));
            list << "data/" << name << "\n";
            writeScene(root / "data" / name, name);
        }
    }
    ~GeneratedGame() { fs::remove_all(root); }

    fs::path root;
};

const fs::path& generatedGame() {
    static const GeneratedGame game;
    return game.root;
}

// Loads the game in `folder` into a new world once per iteration.
void loadEachIteration(benchmark::State& state, const fs::path& folder) {
    const std::string previous = KSystem::dataPath();
    KSystem::setDataPath(folder.string(), true);
    for (auto _ : state) {
        HoWorld world;
        world.initializeScripts();
        HoLoadReport report;
        loadWorld(world, &report);
        benchmark::DoNotOptimize(report.elements);
    }
    KSystem::setDataPath(previous, true);
}

void BM_LoadGeneratedGame(benchmark::State& state) {
    loadEachIteration(state, generatedGame());
    state.counters["scenes_per_second"] =
        benchmark::Counter(double(kScenes) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadGeneratedGame)->Unit(benchmark::kMillisecond);

// A game of one scene whose elements form one chain, each element listed before
// the element it follows, so the first update puts the whole order around.
struct ChainGame {
    explicit ChainGame(int length)
        : root(fs::temp_directory_path() /
               ("lumindra_bench_chain_" + std::to_string(getpid()) + "_" + std::to_string(length))) {
        fs::remove_all(root);
        fs::create_directories(root / "data/_interface/_scripts");
        fs::create_directories(root / "data/chain");
        std::ofstream(root / "data/_interface/_scripts/common_all.script") << "\n";
        std::ofstream(root / "data/_interface/_scripts/common_all_post.script") << "\n";
        std::ofstream(root / "data/scenes.cfg") << "data/chain\n";
        std::ofstream(root / "data/chain/_chain.script") << "\n";
        std::ofstream scene(root / "data/chain/_chain.scene");
        scene << "V 1\n";
        for (int e = 0; e < length; ++e) scene << "O link_" << e << "\nX 1\nK 1\n";
        for (int e = 1; e < length; ++e) scene << "p " << e << " " << e + 1 << "\n";
    }
    ~ChainGame() { fs::remove_all(root); }

    fs::path root;
};

void BM_LoadChainListedChildFirst(benchmark::State& state) {
    const ChainGame game(int(state.range(0)));
    loadEachIteration(state, game.root);
}
BENCHMARK(BM_LoadChainListedChildFirst)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
