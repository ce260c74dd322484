// Merging 2,000 and 10,000 service tasks into a store holding 100,000, side by side in one run
// with raw SQLite doing the same statements in one transaction (the anchor). Then, by Google
// Benchmark, the merge's growth of peak memory for two table sizes (it should follow the batch,
// not the table) and one history page at offsets 0 and 90,000 beside raw SQLite.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "bench_dir.h"
#include "core/paths.h"
#include "side_by_side.h"
#include "store/client_store.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int BATCH = 10000;
constexpr int STORE_SIZE = 100000;
constexpr int PAGE_SIZE = 20;
constexpr int ROUNDS = 5;
constexpr const char* APPROVED_REQUEST = "request-approved-during-merge";

json service_task(int i, const char* status) {
    return {{"task_id", "task-" + std::to_string(i)},
            {"status", status},
            {"buyer_name", "购方" + std::to_string(i)},
            {"buyer_tax_id", "91340100MA2XXXXX" + std::to_string(i % 100)},
            {"buyer_email", "buyer" + std::to_string(i) + "@example.com"},
            {"total_amount", "100.00"},
            {"note", "备注"},
            {"items", json::array({{{"product_name", "服务费"},
                                    {"quantity", "1"},
                                    {"unit_price", "100"},
                                    {"amount", "100.00"}}})},
            {"invoice_subject", {{"id", "subject-" + std::to_string(i % 3)}, {"name", "主体"}}},
            {"created_at", "2026-01-01T00:00:00+00:00"},
            {"finished_at", std::string(status) == "success"
                                ? "2026-02-01T00:00:" + std::to_string(10 + i % 50) + "+00:00"
                                : ""}};
}

// Half of the batch updates existing rows, half adds new ones.
json merge_batch(int table_size, int batch_size = BATCH) {
    json batch = json::array();
    for (int i = 0; i < batch_size; ++i) {
        const int id = i % 2 == 0 ? i * 7 % table_size : table_size + i;
        batch.push_back(service_task(id, "pending"));
    }
    return batch;
}

// The records the API client hands over for a batch.
std::vector<kestrova::model::InvoiceTask> task_records(const json& batch) {
    std::vector<kestrova::model::InvoiceTask> tasks;
    tasks.reserve(batch.size());
    for (const json& task : batch) tasks.push_back(task.get<kestrova::model::InvoiceTask>());
    return tasks;
}

// A database file with table_size tasks, 95% of them finished; built once per size.
// One database file per table size with 95% of its tasks finished, built once.
const kestrova::bench::BenchDir& template_db(int table_size) {
    static std::map<int, std::unique_ptr<kestrova::bench::BenchDir>> built;
    std::unique_ptr<kestrova::bench::BenchDir>& dir = built[table_size];
    if (dir) return *dir;
    dir = std::make_unique<kestrova::bench::BenchDir>();
    const kestrova::store::ClientStore store(dir->db());
    json tasks = json::array();
    for (int i = 0; i < table_size; ++i)
        tasks.push_back(service_task(i, i % 20 == 0 ? "pending" : "success"));
    store.upsert_invoice_tasks(task_records(tasks));
    store.upsert_pending_requests({json{
        {"id", APPROVED_REQUEST},
        {"buyer", {{"name", "购方"}, {"tax_id", "9134"}}},
        {"total_amount", "100.00"},
        {"items", json::array()}}.get<kestrova::model::InvoiceRequest>()});
    return *dir;
}

// A private copy of the template for one measurement.
class BenchCopy {
  public:
    explicit BenchCopy(int table_size) {
        kestrova::bench::copy_store_files(template_db(table_size).path(), dir_.path());
    }
    fs::path db() const { return dir_.db(); }

  private:
    kestrova::bench::BenchDir dir_;
};

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return 0;
}

// Peak resident memory can be reset on Linux, so each merge measures its own peak.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_StoreMerge(benchmark::State& state) {
    const int table_size = static_cast<int>(state.range(0));
    const std::vector<kestrova::model::InvoiceTask> batch = task_records(merge_batch(table_size));
    double peak_growth_kb = 0;
    double sqlite_peak_kb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const BenchCopy copy(table_size);
        const kestrova::store::ClientStore store(copy.db());
        reset_peak_memory();
        const long before = status_kb("VmRSS:");
        sqlite3_memory_highwater(1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.upsert_invoice_tasks(batch));
        state.PauseTiming();
        peak_growth_kb = static_cast<double>(status_kb("VmHWM:") - before);
        sqlite_peak_kb = static_cast<double>(sqlite3_memory_highwater(0)) / 1024.0;
        state.ResumeTiming();
    }
    state.counters["rss_peak_growth_kB"] = peak_growth_kb;
    state.counters["sqlite_peak_kB"] = sqlite_peak_kb;
    state.SetItemsProcessed(state.iterations() * BATCH);
}

struct RawTask {
    std::string id, status, buyer_name, buyer_tax_id, buyer_email, total_amount, note, items_json,
        subject_id, subject_name, created_at, finished_at;
};

std::vector<RawTask> raw_rows(const json& batch) {
    std::vector<RawTask> rows;
    for (const json& task : batch) {
        rows.push_back(RawTask{task["task_id"], task["status"], task["buyer_name"],
                               task["buyer_tax_id"], task["buyer_email"], task["total_amount"],
                               task["note"], task["items"].dump(), task["invoice_subject"]["id"],
                               task["invoice_subject"]["name"], task["created_at"],
                               task["finished_at"]});
    }
    return rows;
}

// The anchor: the same select-then-insert-or-update per task in one transaction, with the
// statements prepared once and the records already in row form.
void raw_merge(const fs::path& db_path, const std::vector<RawTask>& rows) {
    SQLite::Database db(kestrova::core::path_to_utf8(db_path), SQLite::OPEN_READWRITE, 5000);
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement select(db, "SELECT status, sync_status FROM invoice_tasks WHERE task_id = ?");
    SQLite::Statement insert(
        db,
        "INSERT INTO invoice_tasks (task_id, status, sync_status, buyer_name, buyer_tax_id, "
        "buyer_email, "
        "total_amount, note, items_json, invoice_subject_id, invoice_subject_name, created_at, "
        "finished_at, "
        "updated_at) VALUES (?, ?, 'local', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement update(db,
                             "UPDATE invoice_tasks SET buyer_name = ?, buyer_tax_id = ?, "
                             "buyer_email = ?, total_amount = ?, "
                             "note = ?, items_json = ?, invoice_subject_id = ?, "
                             "invoice_subject_name = ?, created_at = ?, "
                             "finished_at = ?, updated_at = ? WHERE task_id = ?");
    for (const RawTask& row : rows) {
        select.bind(1, row.id);
        const bool exists = select.executeStep();
        select.reset();
        if (!exists) {
            insert.bind(1, row.id);
            insert.bind(2, row.status);
            int index = 3;
            for (const std::string* value :
                 {&row.buyer_name, &row.buyer_tax_id, &row.buyer_email, &row.total_amount,
                  &row.note, &row.items_json, &row.subject_id, &row.subject_name, &row.created_at,
                  &row.finished_at, &row.created_at}) {
                insert.bind(index++, *value);
            }
            insert.exec();
            insert.reset();
        } else {
            int index = 1;
            for (const std::string* value :
                 {&row.buyer_name, &row.buyer_tax_id, &row.buyer_email, &row.total_amount,
                  &row.note, &row.items_json, &row.subject_id, &row.subject_name, &row.created_at,
                  &row.finished_at, &row.created_at, &row.id}) {
                update.bind(index++, *value);
            }
            update.exec();
            update.reset();
        }
    }
    transaction.commit();
}

// The store's merge of batch_size tasks and raw SQLite's, each round on a fresh copy of the
// 100,000-task store (the copy is not timed).
void compare_merge(int batch_size) {
    const json batch = merge_batch(STORE_SIZE, batch_size);
    const std::vector<kestrova::model::InvoiceTask> tasks = task_records(batch);
    const std::vector<RawTask> rows = raw_rows(batch);
    kestrova::bench::run_side_by_side(
        "merge of " + std::to_string(batch_size) + " tasks into 100000", "raw SQLite",
        [&] {
            const BenchCopy copy(STORE_SIZE);
            return kestrova::bench::seconds_of([&] { raw_merge(copy.db(), rows); });
        },
        [&] {
            const BenchCopy copy(STORE_SIZE);
            const kestrova::store::ClientStore store(copy.db());
            return kestrova::bench::seconds_of(
                [&] { benchmark::DoNotOptimize(store.upsert_invoice_tasks(tasks)); });
        },
        ROUNDS, 1.5);
}

void BM_StoreHistoryPage(benchmark::State& state) {
    const int offset = static_cast<int>(state.range(0));
    const BenchCopy copy(100000);
    const kestrova::store::ClientStore store(copy.db());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            store.list_history_tasks_page("", "buyer_name", "", offset / PAGE_SIZE + 1, PAGE_SIZE));
    }
}

void BM_RawHistoryPage(benchmark::State& state) {
    const int offset = static_cast<int>(state.range(0));
    const BenchCopy copy(100000);
    const std::string path = kestrova::core::path_to_utf8(copy.db());
    for (auto _ : state) {
        SQLite::Database db(path, SQLite::OPEN_READWRITE, 5000);
        SQLite::Statement query(db,
                                "SELECT * FROM invoice_tasks WHERE status NOT IN ('pending', "
                                "'locked', 'running') ORDER BY "
                                "COALESCE(NULLIF(finished_at, ''), NULLIF(updated_at, ''), "
                                "created_at) DESC, created_at DESC "
                                "LIMIT ? OFFSET ?");
        query.bind(1, PAGE_SIZE);
        query.bind(2, offset);
        int rows = 0;
        while (query.executeStep()) ++rows;
        benchmark::DoNotOptimize(rows);
    }
}

// The longest an approval written again and again while the store merges batch_size tasks waits
// for its own write, over ROUNDS merges.
void approval_wait_during_merge(int batch_size) {
    const std::vector<kestrova::model::InvoiceTask> tasks =
        task_records(merge_batch(STORE_SIZE, batch_size));
    const kestrova::model::ReviewPayload payload{
        .buyer_name = "购方",
        .buyer_tax_id = "9134",
        .total_amount = "100.00",
        .items = std::vector<kestrova::model::InvoiceLine>{
            {.product_name = "服务费", .unit_price = "100", .amount = "100.00"}}};
    double longest = 0;
    int approvals = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const BenchCopy copy(STORE_SIZE);
        const kestrova::store::ClientStore store(copy.db());
        std::atomic<bool> merging = true;
        std::thread approver([&] {
            while (merging) {
                longest = std::max(longest, kestrova::bench::seconds_of([&] {
                                       store.queue_approval(APPROVED_REQUEST, payload);
                                   }));
                ++approvals;
            }
        });
        store.upsert_invoice_tasks(tasks);
        merging = false;
        approver.join();
    }
    std::printf(
        "approval written during the merge of %d tasks: longest wait %.1f ms of %d "
        "(goal <= 50 ms)%s\n",
        batch_size, longest * 1e3, approvals, longest <= 0.050 ? "" : "  MISSED");
    std::fflush(stdout);
}

}  // namespace

BENCHMARK(BM_StoreMerge)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StoreHistoryPage)->Arg(0)->Arg(90000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawHistoryPage)->Arg(0)->Arg(90000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const int batch_size : {2000, BATCH}) {
        compare_merge(batch_size);
        approval_wait_during_merge(batch_size);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
