// Benchmarks of archive lookups: whole-file reads and information queries in a tar
// and a zip archive of a few thousand entries, for entries near the end of the
// entry list and for names that are in no source at all. The archives are written
// into a temporary folder on first use and removed at exit.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/resource_archive.h"

namespace {

namespace fs = std::filesystem;

// Entries per archive; the lookups below use the last indexes, such as kEntries - 1 = 3999.
constexpr int kEntries = 4000;

// Fifty consecutive entries share one scene folder: entry 3999 becomes
// data/scenes/scene_79/element_3999.txt, well under the 100 bytes of the tar name field.
std::string entryName(int n) {
    return "data/scenes/scene_" + std::to_string(n / 50) + "/element_" + std::to_string(n) + ".txt";
}

std::string entryContent(int n) { return "content of entry " + std::to_string(n) + "\n"; }

// Writes value as exactly `digits` octal digits, filled from the right and padded with '0'; digits
// past the width are dropped, so value must stay below 8^digits. For example octal(10, 3) gives
// "012".
std::string octal(uint64_t value, int digits) {
    std::string text(digits, '0');
    for (int i = digits - 1; i >= 0 && value > 0; --i, value /= 8) text[i] = char('0' + value % 8);
    return text;
}

// Builds one ustar-style record: a 512-byte header with name, mode, size, a fixed modification
// time and type '0' (regular file), then the content zero-padded to a multiple of 512, so 22 bytes
// of content take one block.
std::string tarEntry(const std::string& name, const std::string& content) {
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    header.replace(100, 7, "0000644");
    header.replace(124, 11, octal(content.size(), 11));
    header.replace(136, 11, octal(1614834368, 11));
    // The checksum is summed with its own field as eight spaces, as tar requires; it is then
    // stored as six octal digits and a NUL, leaving the last byte a space.
    header.replace(148, 8, "        ");
    header[156] = '0';
    unsigned sum = 0;
    for (char c : header) sum += static_cast<unsigned char>(c);
    header.replace(148, 7, octal(sum, 6) + '\0');
    std::string data = content;
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return header + data;
}

void writeTar(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    for (int n = 0; n < kEntries; ++n) out << tarEntry(entryName(n), entryContent(n));
    // Two zero blocks mark the end of the archive.
    out << std::string(1024, '\0');
}

// Returns false if opening, any entry or closing fails; after the first failing entry no more are
// added, but the archive is still closed.
bool writeZip(const fs::path& path) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool written = true;
    for (int n = 0; n < kEntries && written; ++n) {
        const std::string name = entryName(n);
        const std::string content = entryContent(n);
        zip_fileinfo info{};
        written = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
                  zipWriteInFileInZip(zip, content.data(), unsigned(content.size())) == ZIP_OK &&
                  zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && written;
}

// The two archives, written once per run.
class BenchArchives {
public:
    // Built on the first call, so the archives are written only when a benchmark first needs them,
    // and destroyed with the other statics at exit.
    static const BenchArchives& get() {
        static const BenchArchives archives;
        return archives;
    }

    ~BenchArchives() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string path(int kind) const {
        return (folder_ / (kind == 0 ? "bench.tar" : "bench.zip")).string();
    }
    bool ready() const { return ready_; }

private:
    // The random suffix keeps folders of separate runs apart; ready_ is set from the zip writer's
    // result.
    BenchArchives() {
        folder_ = fs::temp_directory_path() /
                  ("lumindra-archive-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        writeTar(path(0));
        ready_ = writeZip(path(1));
    }

    fs::path folder_;
    bool ready_ = false;
};

// Mounts only the archive of `state.range(0)` (0 tar, 1 zip) for one benchmark.
class MountedForBenchmark {
public:
    // Clears every mount and recreates the direct archive before mounting the chosen archive with
    // an empty prefix, so each run sees that archive and the direct source; any failure skips the
    // benchmark.
    explicit MountedForBenchmark(benchmark::State& state) {
        const int kind = int(state.range(0));
        state.SetLabel(kind == 0 ? "tar" : "zip");
        unmountAll();
        createDirectArchive();
        const BenchArchives& archives = BenchArchives::get();
        if (!archives.ready() || mountArchive(archives.path(kind).c_str(), "") != K_RESOURCE_OK) {
            state.SkipWithError("the benchmark archive could not be written or mounted");
        }
    }

    // Restores the same mount state the constructor starts from, so the next benchmark begins
    // alike.
    ~MountedForBenchmark() {
        unmountAll();
        createDirectArchive();
    }
};

void BM_LoadResourceNearTheEnd(benchmark::State& state) {
    const MountedForBenchmark mounted(state);
    // Entries 3999, 3993 and 3969, taken in turn so no lookup repeats back to back.
    const std::string names[] = {entryName(kEntries - 1), entryName(kEntries - 7),
                                 entryName(kEntries - 31)};
    size_t at = 0;
    for (auto _ : state) {
        KResourceBuffer buffer;
        benchmark::DoNotOptimize(loadResource(names[at].c_str(), &buffer));
        at = (at + 1) % 3;
    }
}
BENCHMARK(BM_LoadResourceNearTheEnd)->Arg(0)->Arg(1);

void BM_ResourceInfoNearTheEnd(benchmark::State& state) {
    const MountedForBenchmark mounted(state);
    // substr(12) drops "data/scenes/", giving DATA/Scenes/scene_79/element_3998.txt.
    const std::string name =
        "DATA/Scenes/" + entryName(kEntries - 2).substr(12);  // another letter case
    for (auto _ : state) {
        KResourceInfo info;
        benchmark::DoNotOptimize(getResourceInfo(name.c_str(), &info));
    }
}
BENCHMARK(BM_ResourceInfoNearTheEnd)->Arg(0)->Arg(1);

// A miss asks every source, the file system last.
void BM_LoadResourceMiss(benchmark::State& state) {
    const MountedForBenchmark mounted(state);
    // Folder scene_1 holds entries 50 to 99 in both archives, but not this file.
    const std::string name = "data/scenes/scene_1/missing_element.txt";
    for (auto _ : state) {
        KResourceBuffer buffer;
        benchmark::DoNotOptimize(loadResource(name.c_str(), &buffer));
    }
}
BENCHMARK(BM_LoadResourceMiss)->Arg(0)->Arg(1);

}  // namespace
