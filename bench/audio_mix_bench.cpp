// Benchmark of the game's sound mix on the silent device: 32 looping samples
// (mono and stereo, 8- and 16-bit, 22,050 and 44,100 Hz, WAV and Ogg) and the
// two looping music streams of the sample game. One iteration is one second of
// game time, mixed as the game mixes it: 100 logic steps of 441 frames, each
// followed by one cycle of the stream refills (which decodes the music). The
// counter cpu_share_percent is the share of one core the mix takes (process
// CPU time per second of sound), to be read against a budget of 2 %. Two more
// runs, the samples without the streams and the streams alone, show which part
// costs what.
//
// The WAV samples are written at setup into a temporary folder; the Ogg
// samples are the test fixtures and the sample game's interface sounds, and the
// streams are the sample game's music, read from the source tree.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/ksound.h"
#include "engine/platform/audio.h"
#include "engine/wav_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kStepsPerSecond = 100;

const fs::path kSource = LUMINDRA_SOURCE_DIR;

// The Ogg samples: short and longer, mono and stereo, 22,050 and 44,100 Hz.
const char* const kOggSamples[] = {
    "tests/data/sound/short.ogg",
    "tests/data/sound/music.ogg",
    "tests/data/sound/short.ogg",
    "tests/data/sound/music.ogg",
    "demo/data/_interface/hud/_sounds/click.ogg",
    "demo/data/_interface/hud/_sounds/pickup.ogg",
    "demo/data/_interface/hud/_sounds/amb_wind.ogg",
    "demo/data/s01_gate/_sounds/vo_gate.ogg",
};
const char* const kStreams[] = {
    "demo/data/s01_gate/_sounds/m_gate.ogg",
    "demo/data/s02_hall/_sounds/m_hall.ogg",
};

// Three WAV lengths for each of the eight formats: 24 samples, 32 with the Ogg ones.
constexpr double kWavSeconds[] = {0.25, 1.0, 3.0};

void putLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

// A RIFF WAVE file of a sine tone (a different pitch per channel).
std::string wavBytes(const platform::AudioFormat& format, double seconds, double hertz) {
    const uint32_t frames = uint32_t(seconds * format.rate);
    const uint32_t dataBytes = frames * uint32_t(format.blockAlign());
    std::string out = wavHeader(format, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < format.channels; ++c) {
            const double phase = 2 * std::numbers::pi * hertz * (1 + 0.5 * c) * i / format.rate;
            const double value = 0.3 * std::sin(phase);
            if (format.bits == 8) {
                putLe(out, uint32_t(std::lround(128 + 127 * value)), 1);
            } else {
                putLe(out, uint32_t(uint16_t(int16_t(std::lround(32767 * value)))), 2);
            }
        }
    }
    return out;
}

// The WAV samples, written once per process and removed when it ends.
struct WavFixtures {
    WavFixtures()
        : root(fs::temp_directory_path() / ("lumindra_bench_audio_" + std::to_string(getpid()))) {
        fs::remove_all(root);
        fs::create_directories(root);
        double hertz = 220;
        for (const int32_t bits : {8, 16}) {
            for (const int32_t channels : {1, 2}) {
                for (const int32_t rate : {22050, 44100}) {
                    for (const double seconds : kWavSeconds) {
                        const platform::AudioFormat format{channels, rate, bits};
                        const fs::path path = root / ("tone_" + std::to_string(files.size()) + ".wav");
                        std::ofstream(path, std::ios::binary) << wavBytes(format, seconds, hertz);
                        files.push_back(path.string());
                        hertz *= 1.06;
                    }
                }
            }
        }
    }
    ~WavFixtures() { fs::remove_all(root); }

    fs::path root;
    std::vector<std::string> files;
};

using Sounds = std::vector<std::unique_ptr<KSound>>;

// Loads and starts the first `sampleCount` samples (WAV, then Ogg) and the
// first `streamCount` streams; an empty string, or what failed.
std::string startMix(const WavFixtures& wavs, size_t sampleCount, size_t streamCount, Sounds& samples,
                     Sounds& streams) {
    std::vector<std::string> paths = wavs.files;
    for (const char* name : kOggSamples) paths.push_back((kSource / name).string());
    paths.resize(std::min(paths.size(), sampleCount));
    for (const std::string& path : paths) {
        auto& sound = samples.emplace_back(std::make_unique<KSound>());
        if (!sound->loadSample(path.c_str(), true)) return "cannot load the sample " + path;
        sound->playSample();
    }
    for (size_t i = 0; i < std::min(std::size(kStreams), streamCount); ++i) {
        const std::string path = (kSource / kStreams[i]).string();
        auto& sound = streams.emplace_back(std::make_unique<KSound>());
        if (!sound->loadStream(path.c_str())) return "cannot load the stream " + path;
        sound->playStream(true, false, 0);
    }
    return "";
}

// One second of game time: each step's mix, then the stream refills.
void mixOneSecond() { KSound::advanceGameTime(kStepsPerSecond); }

bool allPlaying(const Sounds& sounds) {
    for (const auto& sound : sounds) {
        if (!sound->isPlaying()) return false;
    }
    return true;
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Arguments: the number of samples and of streams. The game's case is 32 and 2;
// the mix without the streams and the streams alone show where the time goes.
void BM_Mix(benchmark::State& state) {
    static const WavFixtures wavs;
    KSound::shutdown();
    KSound::SystemOptions options;
    options.backend = platform::AudioBackend::kSilent;
    options.streamThread = false;
    KSound::startSystem(options);
    {
        Sounds samples, streams;
        std::string error = startMix(wavs, size_t(state.range(0)), size_t(state.range(1)), samples, streams);
        // Past the ends of the short samples and through several stream refills.
        mixOneSecond();
        const int64_t before = platform::mixedAudioFrames();
        mixOneSecond();
        if (error.empty() && (platform::audioBackend() != platform::AudioBackend::kSilent ||
                              platform::mixedAudioFrames() - before != platform::kAudioRate)) {
            error = "the silent device did not mix one second";
        }
        if (error.empty() && (!allPlaying(samples) || !allPlaying(streams))) error = "a sound stopped";
        if (!error.empty()) state.SkipWithError(error.c_str());
        const double cpuStart = processCpuSeconds();
        for (auto _ : state) mixOneSecond();
        // CPU seconds per second of sound, in percent of one core.
        const double cpuSeconds = processCpuSeconds() - cpuStart;
        const double seconds = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["cpu_share_percent"] = 100.0 * cpuSeconds / seconds;
    }
    KSound::shutdown();
}
BENCHMARK(BM_Mix)
    ->ArgNames({"samples", "streams"})
    ->Args({32, 2})
    ->Args({32, 0})
    ->Args({0, 2})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
