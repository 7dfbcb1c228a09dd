// Benchmarks of the save stream: scrambling and checksumming a payload of a few
// megabytes when writing and when reading it back, as raw bytes and as int32s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "persist/save_stream.h"

namespace {

constexpr int32_t kMegabyte = 1 << 20;

// Never closed, so nothing reaches the disk.
std::string unwrittenPath() {
    return (std::filesystem::temp_directory_path() / "lumindra-bench-unwritten.sav").string();
}

// The bytes vary with position, i * 31 + (i >> 9) cut to eight bits; at i = 512 that is 15873,
// whose low byte is 1, so the payload is not one repeated value.
std::vector<uint8_t> payloadOf(int32_t size) {
    std::vector<uint8_t> payload(size_t(size), 0);
    for (int32_t i = 0; i < size; ++i) payload[size_t(i)] = uint8_t(i * 31 + (i >> 9));
    return payload;
}

// Writes the payload once, with the same path, arguments and checkpoint as BM_WriteBytes, and
// returns the stream's buffer, so the read benchmark reads back exactly what a write produces.
std::vector<uint8_t> streamImage(std::vector<uint8_t>& payload) {
    HoSaveStream writer;
    writer.openForWriting(unwrittenPath(), 96, 12345);
    writer.serializeBytes(payload.data(), int32_t(payload.size()));
    writer.checkpoint();
    return writer.buffer();
}

void BM_WriteBytes(benchmark::State& state) {
    // Arg(4) gives 4 × 1,048,576 = 4,194,304 bytes; the product is int32, so the argument must
    // stay below 2048.
    std::vector<uint8_t> payload = payloadOf(int32_t(state.range(0)) * kMegabyte);
    for (auto _ : state) {
        HoSaveStream writer;
        writer.openForWriting(unwrittenPath(), 96, 12345);
        writer.serializeBytes(payload.data(), int32_t(payload.size()));
        benchmark::DoNotOptimize(writer.checkpoint());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size()));
}
BENCHMARK(BM_WriteBytes)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ReadBytes(benchmark::State& state) {
    std::vector<uint8_t> payload = payloadOf(int32_t(state.range(0)) * kMegabyte);
    const std::vector<uint8_t> image = streamImage(payload);
    for (auto _ : state) {
        // openForReadingBytes takes its bytes by move, which uses up the copy, so a fresh copy is
        // made each iteration with the timer paused and the image stays whole.
        state.PauseTiming();
        std::vector<uint8_t> copy = image;
        state.ResumeTiming();
        HoSaveStream reader;
        reader.openForReadingBytes(std::move(copy));
        // Reads into the payload vector, overwriting it with the same number of bytes that were
        // written.
        reader.serializeBytes(payload.data(), int32_t(payload.size()));
        benchmark::DoNotOptimize(reader.checkpoint());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size()));
}
BENCHMARK(BM_ReadBytes)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_WriteInts(benchmark::State& state) {
    // Four megabytes as int32s: 4 × 1,048,576 / 4 = 1,048,576 values, so the bytes reported match
    // the byte benchmarks.
    const int32_t count = int32_t(state.range(0)) * kMegabyte / 4;
    for (auto _ : state) {
        HoSaveStream writer;
        writer.openForWriting(unwrittenPath(), 96, 12345);
        for (int32_t i = 0; i < count; ++i) writer.serializeInt(&i);
        benchmark::DoNotOptimize(writer.checkpoint());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count) * 4);
}
BENCHMARK(BM_WriteInts)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
