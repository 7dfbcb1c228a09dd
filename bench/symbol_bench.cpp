// Benchmarks of the symbol table: hashing and interning names as the compiler does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "script/startup_names.h"
#include "script/symbol.h"

namespace {

std::vector<std::string> makeNames(int count, const char* prefix) {
    std::vector<std::string> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i * 7919));
    return names;
}

void BM_HashShortName(benchmark::State& state) {
    const std::string name = "Option_music_volume";
    for (auto _ : state) benchmark::DoNotOptimize(HoSymbolTable::hash(name));
}
BENCHMARK(BM_HashShortName);

void BM_HashLongName(benchmark::State& state) {
    const std::string name(state.range(0), 'n');
    for (auto _ : state) benchmark::DoNotOptimize(HoSymbolTable::hash(name));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashLongName)->Arg(64)->Arg(1024);

// Interning a name the table already holds: the compiler's common case.
void BM_InternExisting(benchmark::State& state) {
    registerStartupNames();
    const std::vector<std::string> names = makeNames(4096, "element_name_");
    for (const std::string& name : names) intern(name);
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(intern(names[at]));
        at = (at + 1) & 4095;
    }
}
BENCHMARK(BM_InternExisting);

void BM_InternStartupName(benchmark::State& state) {
    registerStartupNames();
    for (auto _ : state) benchmark::DoNotOptimize(intern("hover_inventory_ps_on_active_plus_item"));
}
BENCHMARK(BM_InternStartupName);

// Creating new symbols (pool copy, array-element link, bucket insert).
void BM_InternNew(benchmark::State& state) {
    registerStartupNames();
    int serial = 0;
    std::string name;
    for (auto _ : state) {
        name = "fresh_symbol_" + std::to_string(serial++) + "_x";
        benchmark::DoNotOptimize(intern(name));
    }
}
BENCHMARK(BM_InternNew);

// Interning N distinct names into a fresh table, which must grow as it fills.
// Time per name should stay flat as N grows tenfold.
void BM_InternDistinctNames(benchmark::State& state) {
    std::vector<std::string> names;
    for (int64_t i = 1; i <= state.range(0); ++i) names.push_back("item" + std::to_string(i));
    for (auto _ : state) {
        auto table = std::make_unique<HoSymbolTable>();
        for (const std::string& name : names) benchmark::DoNotOptimize(table->intern(name));
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InternDistinctNames)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_FindMissing(benchmark::State& state) {
    registerStartupNames();
    const std::vector<std::string> names = makeNames(4096, "no_such_name_");
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findSymbol(names[at]));
        at = (at + 1) & 4095;
    }
}
BENCHMARK(BM_FindMissing);

}  // namespace
