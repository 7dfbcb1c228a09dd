// Benchmarks of the localization table: reading a file of 100,000 keys (every
// key checked against those before it) and looking texts up by key symbol.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "ui/localization.h"

namespace {

constexpr int kKeys = 100000;

std::string keyName(int n) { return "s" + std::to_string(n % 40) + ":line_" + std::to_string(n); }

// A table of kKeys quoted texts, some of them over two lines, with comments.
const std::string& largeTable() {
    static const std::string text = [] {
        std::string bytes;
        for (int n = 0; n < kKeys; ++n) {
            if (n % 100 == 0) bytes += "; scene " + std::to_string(n / 100) + "\r\n";
            bytes += keyName(n) + "\t\"Text number " + std::to_string(n);
            bytes += n % 7 == 0 ? "\r\nwith a second line\"\r\n" : "\"\r\n";
        }
        return bytes;
    }();
    return text;
}

std::span<const uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void BM_LoadLargeLocalization(benchmark::State& state) {
    const std::string& text = largeTable();
    HoLocalization table;
    for (auto _ : state) {
        table.parse(asBytes(text), nullptr, nullptr);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_LoadLargeLocalization)->Unit(benchmark::kMillisecond);

void BM_LocalizationLookup(benchmark::State& state) {
    HoLocalization table;
    table.parse(asBytes(largeTable()), nullptr, nullptr);
    std::vector<HoSymbol*> keys;
    for (int n = 0; n < kKeys; n += 97) keys.push_back(intern(keyName(n)));
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.text(keys[next]));
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_LocalizationLookup);

}  // namespace
