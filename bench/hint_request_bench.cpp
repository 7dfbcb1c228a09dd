// Benchmark of one hint request in a generated game of 200 scenes with 20 tasks
// each. The scenes form a map of 10 × 20 places, each linked by ways to its
// neighbours; the game starts in the corner. Near the start every task is done,
// not yet open, waiting for a key the player has not found, or optional, so the
// search walks the map (about half of it) to the far rows, where click and use
// tasks are open and some are held back by blockers. Some places are closed
// (is_blocked), and the start scene offers nothing but its ways.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/ksystem.h"
#include "scene/scene_loader.h"
#include "scene/world.h"

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 10;
constexpr int kRows = 20;
constexpr int kTasksPerScene = 20;
// Rows from this one on hold the tasks the player can do now.
constexpr int kFirstFarRow = 16;
constexpr double kRequestBudgetSeconds = 0.001;

std::string sceneName(int scene) {
    return scene == 0 ? "startup" : std::string("s").append(std::to_string(scene));
}

// Every third place in the middle rows is closed, except in the first column,
// which keeps the map connected.
bool closed(int scene) {
    const int row = scene / kColumns, column = scene % kColumns;
    return row > 0 && row < kFirstFarRow && column > 0 && (row + column) % 3 == 0 && row % 2 == 1;
}

// Task k of a scene acts on $thing_k. By k % 4: a click task, done near the
// start and open far away; a task not open yet; a use task of $key_k, whose key
// is hidden near the start; a click task, optional near the start and blocked
// by the task that is not open far away.
void writeTask(std::ofstream& script, std::string& init, int k, bool far) {
    const std::string name = "task_" + std::to_string(k);
    const std::string key = "$key_" + std::to_string(k);
    const int role = k % 4;
    script << "task " << name << " \"\" $thing_" << k << (role == 2 ? " " + key : "")
           << " {\n    do { complete }\n}\n";
    if (role == 1) return;
    init += "    enable @" + name + "\n";
    if (far) {
        if (role == 3) init += "    set @" + name + ".blocker @task_" + std::to_string(k - 2) + "\n";
        return;
    }
    if (role == 0) init += "    complete @" + name + "\n";
    if (role == 2) init += "    hide " + key + "\n";
    if (role == 3) init += "    set @" + name + ".is_optional 1\n";
}

void writeScene(const fs::path& data, int scene) {
    const std::string name = sceneName(scene);
    const fs::path folder = data / name;
    fs::create_directories(folder);
    const int row = scene / kColumns, column = scene % kColumns;
    std::ofstream elements(folder / ("_" + name + ".scene"));
    std::ofstream script(folder / ("_" + name + ".script"));
    elements << "V 1\n";
    std::string init = closed(scene) ? "    set #is_blocked 1\n" : "";
    for (int k = 0; k < kTasksPerScene; ++k) {
        elements << "O thing_" << k << "\nO key_" << k << "\n";
        writeTask(script, init, k, row >= kFirstFarRow);
    }
    const int neighbours[] = {row > 0 ? scene - kColumns : -1, row + 1 < kRows ? scene + kColumns : -1,
                              column > 0 ? scene - 1 : -1, column + 1 < kColumns ? scene + 1 : -1};
    for (const int next : neighbours) {
        if (next < 0) continue;
        const std::string to = sceneName(next);
        elements << "O door_" << to << "\n";
        script << "action portal_to_" << to << " way $door_" << to << " +" << to
               << " {\n    do { goto +" << to << " }\n}\n";
        init += "    enable @portal_to_" + to + "\n";
    }
    script << "init {\n" << init << "}\n";
}

// The generated game, made once per process and removed when it ends.
struct HintGame {
    HintGame() : root(fs::temp_directory_path() / ("lumindra_bench_hint_" + std::to_string(getpid()))) {
        fs::remove_all(root);
        fs::create_directories(root / "data/_interface/_scripts");
        std::ofstream(root / "data/_interface/_scripts/common_all.script") << "\n";
        std::ofstream(root / "data/_interface/_scripts/common_all_post.script") << "\n";
        std::ofstream list(root / "data/scenes.cfg");
        for (int s = 0; s < kColumns * kRows; ++s) {
            list << "data/" << sceneName(s) << "\n";
            writeScene(root / "data", s);
        }
    }
    ~HintGame() { fs::remove_all(root); }

    fs::path root;
};

// The hint a request gives in the started game: a way of the start scene,
// standing for a task found far away; null when the game did not start or the
// search did not get there.
const HoTask* hintFromFarAway(HoWorld& world) {
    const HoScene* start = world.findScene("startup");
    if (start == nullptr || world.flow().playScene() != start || world.flow().activeScene() != start) {
        return nullptr;
    }
    const HoTask* hint = world.hints().requestHint();
    const bool portal = hint != nullptr && hint->script == start->script &&
                        std::string_view(hint->name->name).starts_with("portal_to_");
    return portal ? hint : nullptr;
}

void BM_HintRequestAcrossTwoHundredScenes(benchmark::State& state) {
    static const HintGame game;
    const std::string previous = KSystem::dataPath();
    KSystem::setDataPath(game.root.string(), true);
    HoWorld world;
    world.initializeScripts();
    loadWorld(world, nullptr);
    for (int i = 0; i < 100; ++i) world.step();
    if (hintFromFarAway(world) == nullptr) {
        state.SkipWithError("the generated game gave no hint to a far scene");
    }
    for (auto _ : state) benchmark::DoNotOptimize(world.hints().requestHint());
    // The share of the 1 ms a request may take, in percent.
    state.counters["budget_percent"] = benchmark::Counter(
        kRequestBudgetSeconds / 100.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    KSystem::setDataPath(previous, true);
}
BENCHMARK(BM_HintRequestAcrossTwoHundredScenes)->Unit(benchmark::kMicrosecond);

}  // namespace
