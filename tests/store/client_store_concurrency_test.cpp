#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <SQLiteCpp/Statement.h>

#include "core/paths.h"
#include "store/client_store.h"
#include "store_test_support.h"
#include "support/child_process.h"

namespace kestrova::store {
namespace {

using nlohmann::json;
using testing::StoreFixture;

constexpr int TASKS = 40;

model::InvoiceTask open_task(int i) {
    return {.task_id = "t-" + std::to_string(i),
            .buyer_name = "购方",
            .total_amount = "1.00",
            .status = "pending",
            .created_at = "2026-07-01T00:00:00+00:00"};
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
    for (const model::InvoiceTask& task : tasks) {
        EXPECT_EQ(task.status, "success") << task.task_id;
        EXPECT_EQ(task.sync_status, "pending_sync") << task.task_id;
        EXPECT_EQ(task.invoice_number, "INV-" + task.task_id.substr(2)) << task.task_id;
    }
    EXPECT_EQ(fixture.store().list_unsynced_tasks().size(), 10U);
}

TEST(ClientStoreConcurrency, ConcurrentApprovalsOfOneRequestKeepOneEntry) {
    StoreFixture fixture;
    fixture.store().upsert_pending_requests({model::InvoiceRequest{.id = "req-1"}});
    const auto approve = [&](const std::string& who) {
        const ClientStore store(fixture.db_path());
        std::set<std::string> ids;
        for (int i = 0; i < 20; ++i) ids.insert(store.queue_approval("req-1", {.buyer_name = who}));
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

// A reader on the UI thread never waits for a writer: while another connection holds the write
// lock with uncommitted rows, every read answers at once with the committed data (before WAL it
// waited up to the 5 s bound and then failed).
TEST(ClientStoreConcurrency, ReadsAnswerWhileAWriterHoldsItsTransaction) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.set_setting("username", "committed");
    store.upsert_invoice_task(open_task(1));
    store.sync_subject_cache({model::InvoiceSubject{.id = "s-1", .name = "主体"}});

    SQLite::Database writer(core::path_to_utf8(fixture.db_path()), SQLite::OPEN_READWRITE);
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("UPDATE settings SET value = 'uncommitted' WHERE key = 'username'");
    writer.exec("DELETE FROM invoice_tasks");
    writer.exec("DELETE FROM invoice_subject_cache");
    // The write lock is held for the whole of these reads.
    EXPECT_EQ(store.get_setting("username"), "committed");
    EXPECT_EQ(store.list_all_tasks().size(), 1U);
    EXPECT_EQ(store.list_history_tasks_page().size(), 0U);
    EXPECT_EQ(store.list_cached_subjects().size(), 1U);
    EXPECT_EQ(store.get_support_contact().config_version, "1");
    EXPECT_TRUE(store.list_requests().empty());
    EXPECT_EQ(store.official_pdf_upload_counts().waiting, 0);
    EXPECT_FALSE(store.load_session().logged_in());
    writer.exec("ROLLBACK");
    EXPECT_EQ(store.get_setting("username"), "committed");
}

// One process merges a pull of 10,000 tasks while another queues 5,000 approvals, each its own
// write transaction: since a merge writes a few hundred tasks per transaction, no writer waits
// anywhere near the busy bound and not one operation fails with "database is locked".
TEST(ClientStoreConcurrency, TwoProcessesWritingAtOnceNeverFail) {
    constexpr int MERGED_TASKS = 10000;
    constexpr int APPROVALS = 5000;
    StoreFixture fixture;
    std::vector<model::InvoiceRequest> requests;
    for (int i = 0; i < APPROVALS; ++i)
        requests.push_back({.id = "req-" + std::to_string(i), .total_amount = "1.00"});
    fixture.store().upsert_pending_requests(requests);

    const std::string program = KESTROVA_STORE_LOAD;
    const std::filesystem::path go = fixture.data_dir() / "go";
    const std::string go_text = core::path_to_utf8(go);
    const std::string db = core::path_to_utf8(fixture.db_path());
    test::ChildProcess merger({program, "merge", db, std::to_string(MERGED_TASKS), go_text});
    test::ChildProcess approver({program, "approve", db, std::to_string(APPROVALS), go_text});
    ASSERT_EQ(merger.read_line(std::chrono::seconds(60)), "ready");
    ASSERT_EQ(approver.read_line(std::chrono::seconds(60)), "ready");
    test::write_file(go, "");
    EXPECT_EQ(merger.read_line(std::chrono::minutes(5)), "failures 0");
    EXPECT_EQ(approver.read_line(std::chrono::minutes(5)), "failures 0");
    EXPECT_EQ(merger.wait(), 0);
    EXPECT_EQ(approver.wait(), 0);

    EXPECT_EQ(fixture.store().list_all_tasks().size(), static_cast<std::size_t>(MERGED_TASKS));
    EXPECT_EQ(fixture.store().queued_approvals(APPROVALS + 1).size(),
              static_cast<std::size_t>(APPROVALS));
}

}  // namespace
}  // namespace kestrova::store
