// Pulling 2,000 waiting tasks from the service sandbox into a store that already holds 100,000:
// the whole step (fetch, read, merge in chunks), the fetch alone, the store's merge of the same
// records alone, and the floor, the same rows upserted with raw SQLite in one transaction. Arg 0:
// the 2,000 are new to the store (a first pull); arg 1: the store has them already (every later
// pass).
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "../store/bench_dir.h"
#include "core/paths.h"
#include "sandbox_account.h"
#include "store/client_store.h"
#include "sync/task_sync.h"

namespace {

namespace fs = std::filesystem;
using kestrova::model::InvoiceTask;
using nlohmann::json;

constexpr int STORED = 100000;
constexpr int WAITING = 2000;

InvoiceTask local_task(int i) {
    InvoiceTask task;
    task.task_id = "old-" + std::to_string(i);
    task.status = i % 20 == 0 ? "pending" : "success";
    task.buyer_name = "购方" + std::to_string(i);
    task.total_amount = "100.00";
    task.items = {
        {.product_name = "服务费", .quantity = "1", .unit_price = "100", .amount = "100.00"}};
    task.invoice_subject_id = "subject-" + std::to_string(i % 3);
    task.created_at = "2026-01-01T00:00:00+00:00";
    return task;
}

// The sandbox with WAITING console tasks, their records as the API hands them over, and one
// database per variant holding the STORED tasks (with or without the waiting ones), built once.
struct Setup {
    kestrova::bench::SandboxAccount account;
    kestrova::api::MerchantClientApi client = account.login();
    std::vector<InvoiceTask> waiting;
    std::map<int, std::unique_ptr<kestrova::bench::BenchDir>> databases;

    Setup() {
        for (int i = 0; i < WAITING; ++i) {
            account.control("POST", "console_task",
                            {{"username", "bench"},
                             {"subject_id", account.subject_id()},
                             {"buyer_name", "等待开票购方" + std::to_string(i)},
                             {"buyer_email", "buyer@example.cn"},
                             {"total_amount", "88.00"},
                             {"items", {{{"product_name", "技术服务费"}, {"amount", "88.00"}}}}});
        }
        waiting = client.pull_waiting_tasks();
        for (const int already_stored : {0, 1}) {
            auto dir = std::make_unique<kestrova::bench::BenchDir>();
            const kestrova::store::ClientStore store(dir->db());
            std::vector<InvoiceTask> tasks;
            for (int i = 0; i < STORED; ++i) tasks.push_back(local_task(i));
            store.upsert_invoice_tasks(tasks);
            if (already_stored != 0) store.upsert_invoice_tasks(waiting);
            databases[already_stored] = std::move(dir);
        }
    }
};

Setup& setup() {
    static Setup built;
    return built;
}

// A private copy of a variant's database for one measurement.
class Copy {
  public:
    explicit Copy(int already_stored) {
        kestrova::bench::copy_store_files(setup().databases.at(already_stored)->path(),
                                          dir_.path());
    }
    fs::path db() const { return dir_.db(); }

  private:
    kestrova::bench::BenchDir dir_;
};

void BM_PullWaitingTasksStep(benchmark::State& state) {
    const int variant = static_cast<int>(state.range(0));
    kestrova::sync::UiQueue queue;
    kestrova::sync::SendingGates gates;
    for (auto _ : state) {
        state.PauseTiming();
        const Copy copy(variant);
        const kestrova::store::ClientStore store(copy.db());
        state.ResumeTiming();
        kestrova::sync::pull_waiting_tasks({store, setup().client, queue, gates});
    }
    state.SetItemsProcessed(state.iterations() * WAITING);
}

// The fetch alone: the sandbox's answer, the transfer and the client's reading of it.
void BM_FetchOfThePull(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(setup().client.pull_waiting_tasks());
    state.SetItemsProcessed(state.iterations() * WAITING);
}

void BM_StoreMergeOfThePull(benchmark::State& state) {
    const int variant = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const Copy copy(variant);
        const kestrova::store::ClientStore store(copy.db());
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.upsert_invoice_tasks(setup().waiting));
    }
    state.SetItemsProcessed(state.iterations() * WAITING);
}

// The floor: one upsert statement per row, prepared once, in one transaction, rows ready.
void BM_RawUpsertInOneTransaction(benchmark::State& state) {
    const int variant = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const Copy copy(variant);
        state.ResumeTiming();
        SQLite::Database db(kestrova::core::path_to_utf8(copy.db()), SQLite::OPEN_READWRITE, 5000);
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement upsert(
            db,
            "INSERT INTO invoice_tasks (task_id, status, sync_status, buyer_name, buyer_tax_id, "
            "buyer_email, total_amount, note, items_json, invoice_subject_id, "
            "invoice_subject_name, invoice_subject_tax_id, invoice_subject_province, "
            "invoice_subject_bank_name, invoice_subject_bank_account, "
            "invoice_subject_bank_info_preset, finished_at, created_at, updated_at) VALUES (?, ?, "
            "'local', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(task_id) DO "
            "UPDATE "
            "SET buyer_name = excluded.buyer_name, buyer_tax_id = excluded.buyer_tax_id, "
            "buyer_email = excluded.buyer_email, total_amount = excluded.total_amount, note = "
            "excluded.note, items_json = excluded.items_json, invoice_subject_id = "
            "excluded.invoice_subject_id, invoice_subject_name = excluded.invoice_subject_name, "
            "invoice_subject_tax_id = excluded.invoice_subject_tax_id, invoice_subject_province = "
            "excluded.invoice_subject_province, invoice_subject_bank_name = "
            "excluded.invoice_subject_bank_name, invoice_subject_bank_account = "
            "excluded.invoice_subject_bank_account, invoice_subject_bank_info_preset = "
            "excluded.invoice_subject_bank_info_preset, finished_at = excluded.finished_at, "
            "created_at = excluded.created_at, updated_at = excluded.updated_at");
        for (const InvoiceTask& task : setup().waiting) {
            const std::string items = json(task.items).dump();
            int index = 1;
            for (const std::string* value :
                 {&task.task_id, &task.status, &task.buyer_name, &task.buyer_tax_id,
                  &task.buyer_email, &task.total_amount, &task.note, &items,
                  &task.invoice_subject_id, &task.invoice_subject_name,
                  &task.invoice_subject_tax_id, &task.invoice_subject_province,
                  &task.invoice_subject_bank_name, &task.invoice_subject_bank_account}) {
                upsert.bind(index++, *value);
            }
            upsert.bind(index++, task.invoice_subject_bank_info_preset ? 1 : 0);
            for (const std::string* value :
                 {&task.finished_at, &task.created_at, &task.updated_at}) {
                upsert.bind(index++, *value);
            }
            upsert.exec();
            upsert.reset();
        }
        transaction.commit();
    }
    state.SetItemsProcessed(state.iterations() * WAITING);
}

}  // namespace

BENCHMARK(BM_PullWaitingTasksStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FetchOfThePull)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StoreMergeOfThePull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RawUpsertInOneTransaction)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK_MAIN();
