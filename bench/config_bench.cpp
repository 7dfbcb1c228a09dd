// Benchmarks of configuration files and the resource cache: parsing a large
// key/value file, looking keys up by symbol, and finding records among many names.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "media/config_file.h"
#include "media/resource_cache.h"

namespace {

// Key count; the lookup benchmark samples every seventh key, 0 to 19999, giving 2858 symbols.
constexpr int kKeys = 20000;

std::string keyName(int n) { return "setting_" + std::to_string(n) + "_value"; }

// A configuration of kKeys lines in the value forms of real files, with comments.
const std::string& largeConfiguration() {
    // Built once on first call. Lines end in CRLF, a comment line precedes every tenth key, and
    // one key in three holds quoted text: n = 0 gives setting_0_value="text value 0", n = 1 gives
    // setting_1_value=1.25.
    static const std::string text = [] {
        std::string bytes;
        for (int n = 0; n < kKeys; ++n) {
            if (n % 10 == 0) bytes += "; section " + std::to_string(n / 10) + "\r\n";
            bytes += keyName(n) + "=";
            bytes += n % 3 == 0 ? "\"text value " + std::to_string(n) + "\"" : std::to_string(n) + ".25";
            bytes += "\r\n";
        }
        return bytes;
    }();
    return text;
}

// A view of the string's bytes without a copy; it is valid only while the string lives, which here
// is static.
std::span<const uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void BM_ParseLargeConfiguration(benchmark::State& state) {
    const std::string& text = largeConfiguration();
    HoConfiguration configuration;
    // The same configuration object is parsed into each iteration; bytes processed turns the time
    // into throughput over the whole text.
    for (auto _ : state) {
        configuration.parse(asBytes(text), hoSymbolTable());
        benchmark::DoNotOptimize(configuration.entries().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseLargeConfiguration);

void BM_ConfigurationLookup(benchmark::State& state) {
    HoConfiguration configuration;
    configuration.parse(asBytes(largeConfiguration()), hoSymbolTable());
    std::vector<HoSymbol*> keys;
    // The sample mixes both value kinds: n = 0 and 21 are quoted texts, n = 7 is a number.
    for (int n = 0; n < kKeys; n += 7) keys.push_back(intern(keyName(n)));
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(configuration.number(keys[at], 0.0f));
        at = at + 1 == keys.size() ? 0 : at + 1;
    }
}
BENCHMARK(BM_ConfigurationLookup);

// Many image records in 100 buckets, as atlas sub-images make them at start-up.
void BM_CacheFindAmongManyNames(benchmark::State& state) {
    const int records = int(state.range(0));
    HoResourceCache cache;
    std::vector<std::string> names;
    for (int n = 0; n < records; ++n) {
        names.push_back("data/scenes/scene_" + std::to_string(n / 200) + "/element_" +
                        std::to_string(n) + ".dds");
        // Creates the record; 200 names share each scene folder.
        cache.getTexture(names.back(), false, false);
    }
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.findTexture(names[at]));
        // A stride of 97 shares no factor with 1000 or 10000, so every name is visited before any
        // repeats: 0, 97, 194 and so on.
        at = (at + 97) % names.size();
    }
}
BENCHMARK(BM_CacheFindAmongManyNames)->Arg(1000)->Arg(10000);

void BM_CacheCreateRecords(benchmark::State& state) {
    std::vector<std::string> names;
    for (int n = 0; n < 5000; ++n) names.push_back("data/atlas/sub_" + std::to_string(n) + ".dds");
    for (auto _ : state) {
        // A fresh cache per iteration, so building and destroying the 5000 records are both timed.
        HoResourceCache cache;
        for (const std::string& name : names) cache.getTexture(name, false, false);
        benchmark::DoNotOptimize(cache.first());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_CacheCreateRecords);

}  // namespace
