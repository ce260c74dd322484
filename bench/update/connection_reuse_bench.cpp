// Connections and time for an update of 2,000 small files from one keep-alive host (Python's
// http.server over HTTP/1.1 on loopback): the fetcher that shares its connections, one
// connection per file (how the update downloads ran before), and the curl tool fetching the same
// addresses in one run. Each reports the connections it opened as a counter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "support/child_process.h"
#include "support/file_server.h"
#include "support/numbered_name.h"
#include "update/update_fetch.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrova;

constexpr int FILES = 2000;
constexpr std::size_t FILE_BYTES = 4096;

struct Host {
    fs::path root = bench_dir() / "connection-reuse";
    std::unique_ptr<test::KeepAliveFileServer> server;
    std::vector<std::string> urls;

    Host() {
        fs::create_directories(root / "files");
        for (int i = 0; i < FILES; ++i) {
            const std::string name = test::numbered("f", i);
            std::ofstream(root / "files" / name, std::ios::binary) << std::string(FILE_BYTES, 'k');
        }
        server = std::make_unique<test::KeepAliveFileServer>(root / "files");
        for (int i = 0; i < FILES; ++i)
            urls.push_back(server->url() + "/" + test::numbered("f", i));
    }
};

Host& host() {
    static Host instance;
    return instance;
}

void BM_FilesOverOneFetcher(benchmark::State& state) {
    long connections = 0;
    for (auto _ : state) {
        update::UpdateFetcher fetcher;
        for (int i = 0; i < FILES; ++i)
            fetcher.download_file(host().urls[static_cast<std::size_t>(i)],
                                  host().root / "staging" / test::numbered("f", i));
        connections = fetcher.connections_opened();
    }
    state.counters["connections"] = static_cast<double>(connections);
}

void BM_FilesOneConnectionEach(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < FILES; ++i)
            update::download_file(host().urls[static_cast<std::size_t>(i)],
                                  host().root / "staging" / test::numbered("f", i));
    }
    state.counters["connections"] = FILES;
}

// curl given every address at once reuses its connection; it reports the connections it opened
// per transfer, summed here.
void BM_CurlToolInOneRun(benchmark::State& state) {
    const fs::path config = host().root / "curl.config";
    {
        std::ofstream out(config);
        for (int i = 0; i < FILES; ++i) {
            out << "url = \"" << host().urls[static_cast<std::size_t>(i)] << "\"\n";
            out << "output = \"" << (host().root / "curl" / test::numbered("f", i)).string()
                << "\"\n";
        }
    }
    fs::create_directories(host().root / "curl");
    long connections = 0;
    for (auto _ : state) {
        const test::RunResult run =
            test::run_process({"curl", "--silent", "--show-error", "--fail", "--write-out",
                               "%{num_connects}\\n", "--config", config.string()});
        if (run.status != 0) state.SkipWithError("curl failed");
        connections = 0;
        std::size_t start = 0;
        while (start < run.output.size()) {
            const auto end = run.output.find('\n', start);
            connections += std::stol(run.output.substr(start, end - start));
            start = end == std::string::npos ? run.output.size() : end + 1;
        }
    }
    state.counters["connections"] = static_cast<double>(connections);
}

BENCHMARK(BM_FilesOverOneFetcher)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FilesOneConnectionEach)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurlToolInOneRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
