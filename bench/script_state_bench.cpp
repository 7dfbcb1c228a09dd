// Benchmarks of the script-state record: saving and loading a large changed
// state (10,000 variables and an array of 100,000 slots, every one written after
// the game start).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "persist/save_stream.h"
#include "persist/script_state.h"
#include "scene/world.h"
#include "script/compiler.h"

namespace {

constexpr int kVariables = 10000;
constexpr int kSlots = 100000;

// Never closed, so nothing reaches the disk.
std::string unwrittenPath() {
    return (std::filesystem::temp_directory_path() / "lumindra-bench-script-state.sav").string();
}

// A started world whose scene "room" holds the large changed state.
struct LargeState {
    // startGame runs before any variable is written, so all of the values below are written after
    // the game start.
    LargeState() {
        world.initializeScripts();
        room = world.addScene(intern("room"))->script;
        startGame(world.runtime(), {world.rootScene()->script, room});
        for (int i = 0; i < kVariables; ++i) {
            HoValue* cell = findVariable(room, HO_KIND_PLAIN, intern("var_" + std::to_string(i)),
                                         nullptr, nullptr, true);
            *cell = HoValue{HoValueType::number, float(i), nullptr};
        }
        // Odd i stores the number i and even i stores its own name's symbol value; for example,
        // big_3 holds 3 and big_4 holds the symbol big_4.
        for (int i = 1; i <= kSlots; ++i) {
            const std::string name = "big_" + std::to_string(i);
            HoValue* slot = findVariable(room, HO_KIND_PLAIN, intern(name), nullptr, nullptr, true);
            *slot = i % 2 ? HoValue{HoValueType::number, float(i), nullptr}
                          : intern(name)->asValue;
        }
    }
    // Saves the state once into the stream's memory buffer, giving the image that the load
    // benchmark reads from.
    std::vector<uint8_t> saved() {
        HoSaveStream stream;
        stream.openForWriting(unwrittenPath(), 96, 1);
        saveScriptState(room, &stream);
        return stream.buffer();
    }

    HoWorld world;
    HoScript* room = nullptr;
};

void BM_SaveLargeScriptState(benchmark::State& state) {
    LargeState large;
    // Keeps the size of the last iteration's buffer; every iteration saves the same unchanged
    // state, so that one size serves for the throughput.
    size_t bytes = 0;
    for (auto _ : state) {
        HoSaveStream stream;
        stream.openForWriting(unwrittenPath(), 96, 1);
        benchmark::DoNotOptimize(saveScriptState(large.room, &stream));
        bytes = stream.buffer().size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_SaveLargeScriptState)->Unit(benchmark::kMillisecond);

void BM_LoadLargeScriptState(benchmark::State& state) {
    LargeState large;
    const std::vector<uint8_t> image = large.saved();
    for (auto _ : state) {
        HoSaveStream stream;
        // The same saved image is passed each iteration, and no copy is made with the timer
        // paused, unlike the save stream read benchmark.
        stream.openForReadingBytes(image);
        // Loads into the same scene the image was saved from, so the variables it holds already
        // exist.
        benchmark::DoNotOptimize(loadScriptState(large.room, &stream));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_LoadLargeScriptState)->Unit(benchmark::kMillisecond);

}  // namespace
