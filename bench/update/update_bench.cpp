// sha256_file throughput on a 512 MiB file, applying an update of 2,000 files / 300 MiB in
// which every file replaces an existing one (so every file is also backed up), and the cost of the
// flushes that make the application outlast a power cut. compare.sh runs
// the same work with sha256sum and cp -a and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "platform/disk_flush.h"
#include "update/apply_update.h"
#include "update/manifest.h"
#include "update/sha256_file.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrova::update;

constexpr std::size_t HASH_FILE_BYTES = 512ull << 20;
constexpr std::size_t UPDATE_FILES = 2000;
constexpr std::size_t UPDATE_BYTES = 300ull << 20;

void write_random_file(const fs::path& path, std::size_t bytes, std::uint64_t seed) {
    fs::create_directories(path.parent_path());
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    while (bytes > 0) {
        for (auto& word : block) word = random();
        const std::size_t count = std::min(bytes, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count));
        bytes -= count;
    }
}

// The file sha256sum is compared on; made once and kept between runs.
fs::path hash_file() {
    const fs::path path = bench_dir() / "hash-512MiB.bin";
    if (!fs::exists(path) || fs::file_size(path) != HASH_FILE_BYTES)
        write_random_file(path, HASH_FILE_BYTES, 1);
    return path;
}

std::string relative_name(std::size_t index) {
    return "dir" + std::to_string(index % 40) + "/file" + std::to_string(index) + ".bin";
}

// staging/ holds the new version with its manifest, old/ the installed version; both kept.
void prepare_update_trees() {
    const fs::path root = bench_dir();
    const fs::path manifest = root / "staging" / "manifest.json";
    if (fs::exists(manifest)) return;
    std::vector<ReleaseFile> files;
    const std::size_t per_file = UPDATE_BYTES / UPDATE_FILES;
    for (std::size_t i = 0; i < UPDATE_FILES; ++i) {
        const std::string name = relative_name(i);
        write_random_file(root / "old" / name, per_file, 1000 + i);
        write_random_file(root / "staging" / name, per_file, 5000 + i);
        files.push_back(
            {name, sha256_file(root / "staging" / name), static_cast<std::int64_t>(per_file), ""});
    }
    save_manifest(manifest, manifest_to_dict("bench", files));
}

void BM_Sha256File(benchmark::State& state) {
    const fs::path path = hash_file();
    for (auto _ : state) benchmark::DoNotOptimize(sha256_file(path));
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * HASH_FILE_BYTES));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ApplyUpdate(benchmark::State& state) {
    prepare_update_trees();
    const fs::path root = bench_dir();
    const fs::path install = root / "install";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(install);
        fs::copy(root / "old", install, fs::copy_options::recursive);
        state.ResumeTiming();
        const ApplyResult result = apply_update_from_staging(install, root / "staging",
                                                             root / "staging" / "manifest.json");
        benchmark::DoNotOptimize(result.replaced);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * UPDATE_BYTES));
}
BENCHMARK(BM_ApplyUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What flushing costs the application: the update's files written into fresh folders through a
// temporary and a rename each, as the application writes them, without (0) and with (1) the
// flushes it does (each file before its rename, each folder once after all its renames).
void BM_WriteThroughRename(benchmark::State& state) {
    prepare_update_trees();
    const bool flushed = state.range(0) != 0;
    const fs::path root = bench_dir();
    const fs::path target = root / "written";
    std::vector<char> bytes(UPDATE_BYTES / UPDATE_FILES, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        for (std::size_t i = 0; i < 40; ++i)
            fs::create_directories(target / ("dir" + std::to_string(i)));
        state.ResumeTiming();
        for (std::size_t i = 0; i < UPDATE_FILES; ++i) {
            const fs::path path = target / relative_name(i);
            fs::path temporary = path;
            temporary += ".update.tmp";
            std::FILE* file = std::fopen(temporary.c_str(), "wbx");
            if (file == nullptr) std::abort();
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            if (flushed) kestrova::platform::flush_file(file, temporary);
            std::fclose(file);
            fs::rename(temporary, path);
        }
        if (flushed) {
            for (std::size_t i = 0; i < 40; ++i) {
                kestrova::platform::flush_directory(target / ("dir" + std::to_string(i)));
            }
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * UPDATE_BYTES));
}
BENCHMARK(BM_WriteThroughRename)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
