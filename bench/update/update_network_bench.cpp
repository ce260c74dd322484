// Downloading and verifying a route of 2,000 files / 300 MiB from the service sandbox over
// loopback, beside curl fetching the same files in one run plus sha256sum over them; and the
// background verification at its 30 MiB/s rate setting. compare_network.sh prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "support/child_process.h"
#include "support/release_shelf.h"
#include "update/install_verification.h"
#include "update/manifest.h"
#include "update/update_description.h"
#include "update/update_staging.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrova;

constexpr std::size_t ROUTE_FILES = 2000;
constexpr std::size_t ROUTE_BYTES = 300ull << 20;
constexpr const char* FROM_VERSION = "0.2.75";
constexpr const char* TO_VERSION = "0.2.76";

// Sizes around the mean (half to one and a half of it), random bytes; made once and kept.
void write_release(const fs::path& root) {
    const fs::path done = root.parent_path() / (root.filename().string() + ".done");
    if (fs::exists(done)) return;
    fs::remove_all(root);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 16);
    const std::size_t mean = ROUTE_BYTES / ROUTE_FILES;
    for (std::size_t i = 0; i < ROUTE_FILES; ++i) {
        const std::size_t size = mean / 2 + (i * 7919) % mean;
        const fs::path path =
            root / ("dir" + std::to_string(i % 40)) / ("file" + std::to_string(i));
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        for (std::size_t left = size; left > 0;) {
            for (auto& word : block) word = random();
            const std::size_t count = std::min(left, block.size() * sizeof(std::uint64_t));
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(count));
            left -= count;
        }
    }
    std::ofstream{done};
}

// The sandbox serving the release and the route that brings all of it, for every benchmark.
struct Publication {
    test::ServiceSandbox sandbox;
    std::unique_ptr<test::ReleaseShelf> shelf;
    update::Json route_files;

    Publication() {
        const fs::path root = bench_dir();
        write_release(root / "release");
        fs::create_directories(root / "empty");
        shelf = std::make_unique<test::ReleaseShelf>(sandbox, root / "shelf", sandbox.http_url());
        shelf->publish_release(root / "empty", FROM_VERSION);
        shelf->publish_release(root / "release", TO_VERSION);
        shelf->publish_route(FROM_VERSION, TO_VERSION);
        route_files = shelf->manifest(TO_VERSION)["files"];
    }
};

Publication& publication() {
    static Publication instance;
    return instance;
}

void BM_DownloadAndVerifyRoute(benchmark::State& state) {
    Publication& published = publication();
    const fs::path staging_root = bench_dir() / "ours";
    update::UpdateParameters source;
    source.routes_url = published.shelf->routes_url();
    source.current_version = FROM_VERSION;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(staging_root);
        state.ResumeTiming();
        const update::UpdateDescription description = update::describe_update(source);
        const fs::path folder = update::create_staging_folder(staging_root, description, "", true);
        update::download_into_staging(folder, description.files, "", update::DOWNLOAD_TIMEOUT);
        benchmark::DoNotOptimize(description.files.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(ROUTE_BYTES));
}
BENCHMARK(BM_DownloadAndVerifyRoute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// curl with every address in one configuration (one process, one run), then sha256sum.
void BM_CurlThenSha256sum(benchmark::State& state) {
    Publication& published = publication();
    const fs::path target = bench_dir() / "curl";
    const fs::path config = bench_dir() / "curl.config";
    {
        std::ofstream out(config);
        for (const auto& file : published.route_files) {
            out << "url = \"" << file["url"].get<std::string>() << "\"\noutput = \""
                << (target / file["path"].get<std::string>()).string() << "\"\n";
        }
    }
    std::vector<std::string> sha256sum = {"sha256sum", "--quiet", "-c",
                                          (bench_dir() / "curl.sha256").string()};
    {
        std::ofstream out(bench_dir() / "curl.sha256");
        for (const auto& file : published.route_files) {
            out << file["sha256"].get<std::string>() << "  "
                << (target / file["path"].get<std::string>()).string() << "\n";
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        const auto fetched = test::run_process({"curl", "--silent", "--fail", "--create-dirs",
                                                "--noproxy", "*", "-K", config.string()});
        const auto checked = test::run_process(sha256sum);
        if (fetched.status != 0 || checked.status != 0)
            state.SkipWithError("curl or sha256sum failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(ROUTE_BYTES));
}
BENCHMARK(BM_CurlThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The installation verified at the default rate: the counter is the rate reached, in MiB/s.
void BM_VerificationAtItsRate(benchmark::State& state) {
    const fs::path release = bench_dir() / "release";
    const update::Json& manifest = publication().shelf->manifest(TO_VERSION);
    for (auto _ : state) {
        const auto findings = update::verify_manifest_files(release, manifest);
        if (!findings.empty()) state.SkipWithError("the release does not verify");
    }
    state.counters["MiB_per_s"] =
        benchmark::Counter(static_cast<double>(ROUTE_BYTES) / (1024.0 * 1024.0) *
                               static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerificationAtItsRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
