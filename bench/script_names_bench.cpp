// Benchmarks of names by the hundred thousand: custom properties added to one
// list and then read back, and a scene script declaring tens of thousands of
// tasks, compiled and updated. All should grow in step with the count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scene/world.h"
#include "script/compiler.h"
#include "script/parser.h"
#include "script/property_list.h"
#include "script/runtime.h"
#include "script/symbol.h"

namespace {

std::vector<const HoSymbol*> propertyNames(int count) {
    std::vector<const HoSymbol*> names;
    for (int i = 0; i < count; ++i) names.push_back(intern("key" + std::to_string(i) + "k"));
    return names;
}

void BM_CustomPropertiesOnOneList(benchmark::State& state) {
    const std::vector<const HoSymbol*> names = propertyNames(int(state.range(0)));
    for (auto _ : state) {
        HoPropertyList list;
        for (const HoSymbol* name : names) {
            *list.findProperty(name, true) = HoValue{HoValueType::number, 1.0f, nullptr};
        }
        for (const HoSymbol* name : names) benchmark::DoNotOptimize(list.findProperty(name, false));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CustomPropertiesOnOneList)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

std::string taskDeclarations(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "task chore" + std::to_string(i) + "x {\n    do {\n        complete\n    }\n}\n";
    }
    return text;
}

void BM_CompileTaskDeclarations(benchmark::State& state) {
    const std::string text = taskDeclarations(int(state.range(0)));
    for (auto _ : state) {
        HoWorld world;
        world.initializeScripts();
        HoScript* room = world.addScene(intern("room"))->script;
        compileSceneScript(room, world.runtime()->addSource(intern("room.script"), text));
        benchmark::DoNotOptimize(room);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompileTaskDeclarations)->Arg(8000)->Arg(80000)->Unit(benchmark::kMillisecond);

// One script update over a script of many tasks: every declaration finds its
// task for the per-task check (here one that does nothing), which a logic step
// does for every active scene.
void BM_UpdateScriptOfManyTasks(benchmark::State& state) {
    HoWorld world;
    world.initializeScripts();
    world.runtime()->checkTask = [](HoScript*, HoTask* task) { benchmark::DoNotOptimize(task); };
    HoScript* room = world.addScene(intern("room"))->script;
    compileSceneScript(room, world.runtime()->addSource(
                                 intern("room.script"), taskDeclarations(int(state.range(0)))));
    runInitBodies(room);
    for (auto _ : state) updateScript(room);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateScriptOfManyTasks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
