#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <SQLiteCpp/Statement.h>

#include "core/paths.h"
#include "store/client_store.h"
#include "store_test_support.h"

namespace kestrova::store {
namespace {

using nlohmann::json;
using testing::StoreFixture;

constexpr int TASKS = 40;

json open_task(int i) {
    return {{"task_id", "t-" + std::to_string(i)},
            {"status", "pending"},
            {"buyer_name", "购方"},
            {"total_amount", "1.00"},
            {"created_at", "2026-07-01T00:00:00+00:00"}};
}

// The sync worker keeps merging stale open copies while the runner issues the same tasks. Whatever
// the interleaving, a local success is never downgraded, and no call fails on a busy database.
TEST(ClientStoreConcurrency, MergesAndMarksOfTheSameTasksLoseNothing) {
    StoreFixture fixture;
    const ClientStore sync_store(fixture.db_path());
    const ClientStore runner_store(fixture.db_path());
    std::atomic<bool> go{false};
    auto sync_worker = std::async(std::launch::async, [&] {
        while (!go) std::this_thread::yield();
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < TASKS; ++i) sync_store.upsert_invoice_task(open_task(i));
        }
    });
    auto runner = std::async(std::launch::async, [&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < TASKS; ++i) {
            runner_store.upsert_invoice_task(open_task(i));
            runner_store.mark_task_running("t-" + std::to_string(i));
            runner_store.mark_task_success("t-" + std::to_string(i), "INV-" + std::to_string(i),
                                           "/pdf/x.pdf");
        }
    });
    go = true;
    sync_worker.get();
    runner.get();

    const auto tasks = fixture.store().list_all_tasks();
    ASSERT_EQ(tasks.size(), static_cast<std::size_t>(TASKS));
    for (const InvoiceTask& task : tasks) {
        EXPECT_EQ(task.status, "success") << task.task_id;
        EXPECT_EQ(task.sync_status, "pending_sync") << task.task_id;
        EXPECT_EQ(task.invoice_number, "INV-" + task.task_id.substr(2)) << task.task_id;
    }
    EXPECT_EQ(fixture.store().list_unsynced_tasks().size(), 10U);
}

TEST(ClientStoreConcurrency, ConcurrentApprovalsOfOneRequestKeepOneEntry) {
    StoreFixture fixture;
    fixture.store().upsert_pending_requests(json::array({{{"id", "req-1"}}}));
    const auto approve = [&](const std::string& who) {
        const ClientStore store(fixture.db_path());
        std::set<std::string> ids;
        for (int i = 0; i < 20; ++i)
            ids.insert(store.queue_approval("req-1", {{"buyer_name", who}}));
        return ids;
    };
    auto a = std::async(std::launch::async, approve, "a");
    auto b = std::async(std::launch::async, approve, "b");
    std::set<std::string> ids = a.get();
    ids.merge(b.get());
    EXPECT_EQ(ids.size(), 1U);
    EXPECT_EQ(fixture.store().queued_approvals(100).size(), 1U);
}

// Another connection holds the write lock for a moment: the store's write waits for it instead of
// failing, and both writes are kept.
TEST(ClientStoreConcurrency, WriterWaitsForALockHeldByAnotherConnection) {
    StoreFixture fixture;
    SQLite::Database holder(core::path_to_utf8(fixture.db_path()), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN IMMEDIATE");
    holder.exec("INSERT INTO settings (key, value) VALUES ('held', 'yes')");
    std::atomic<bool> started{false};
    auto writer = std::async(std::launch::async, [&] {
        started = true;
        fixture.store().set_setting("waiting", "done");
    });
    while (!started) std::this_thread::yield();
    // Keep the lock well inside the 5 s wait; the result does not depend on this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.exec("COMMIT");
    EXPECT_NO_THROW(writer.get());
    EXPECT_EQ(fixture.store().get_setting("waiting"), "done");
    EXPECT_EQ(fixture.store().get_setting("held"), "yes");
}

}  // namespace
}  // namespace kestrova::store
