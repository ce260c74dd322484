// set_setting/get_setting round trips on a real file, side by side with raw SQLite running the same
// statements on a fresh connection each time (the floor: what one connection per operation costs).
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include "bench_dir.h"
#include "core/paths.h"
#include "store/client_store.h"

namespace {

using kestrova::bench::BenchDir;

void BM_ClientStoreRoundTrip(benchmark::State& state) {
    const BenchDir dir;
    const kestrova::store::ClientStore store(dir.db());
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::string value = std::to_string(i++);
        store.set_setting("bench_key", value);
        benchmark::DoNotOptimize(store.get_setting("bench_key"));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RawSqliteRoundTrip(benchmark::State& state) {
    const BenchDir dir;
    const std::string path = kestrova::core::path_to_utf8(dir.db());
    {
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    }
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::string value = std::to_string(i++);
        {
            SQLite::Database db(path, SQLite::OPEN_READWRITE, 5000);
            SQLite::Statement write(db,
                                    "INSERT INTO settings (key, value) VALUES (?, ?) "
                                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
            write.bind(1, "bench_key");
            write.bind(2, value);
            write.exec();
        }
        {
            SQLite::Database db(path, SQLite::OPEN_READWRITE, 5000);
            SQLite::Statement read(db, "SELECT value FROM settings WHERE key = ?");
            read.bind(1, "bench_key");
            if (read.executeStep()) benchmark::DoNotOptimize(read.getColumn(0).getString());
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ClientStoreRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawSqliteRoundTrip)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
