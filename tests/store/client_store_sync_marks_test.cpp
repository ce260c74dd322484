#include <gtest/gtest.h>

#include <chrono>

#include "store/store_connection.h"
#include "store_test_support.h"

// What the sync engine learns from the store besides the records: which merged tasks are new,
// and whether a subject changed while its bank data was being uploaded.
namespace kestrova::store::testing {
namespace {

model::InvoiceTask service_task(const std::string& id, const std::string& status = "pending") {
    model::InvoiceTask task;
    task.task_id = id;
    task.status = status;
    task.buyer_name = "购方";
    return task;
}

TEST(ClientStoreSyncMarks, ABatchMergeCountsTheTasksNotStoredBefore) {
    const StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_invoice_task(service_task("task-1"));
    std::vector<model::InvoiceTask> batch{service_task("task-1"), service_task("task-2"),
                                          service_task(""), service_task("task-3", "success")};
    // More than one transaction's worth, so the count spans chunks.
    for (std::size_t i = 0; i < MERGE_CHUNK_SIZE; ++i) {
        batch.push_back(service_task("bulk-" + std::to_string(i)));
    }
    const TaskMergeResult result = store.upsert_invoice_tasks(batch);
    EXPECT_EQ(result.merged, static_cast<int>(batch.size()) - 1);
    EXPECT_EQ(result.inserted, static_cast<int>(MERGE_CHUNK_SIZE) + 2);
    EXPECT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(store.upsert_invoice_tasks(batch).inserted, 0);
}

// A long write's transactions follow its pace: as many items as the last chunk's pace fits into
// the budget, never none, never past the cap.
TEST(ClientStoreSyncMarks, ChunksOfALongWriteFitTheTimeBudget) {
    using std::chrono::milliseconds;
    const struct {
        std::size_t last_items;
        std::chrono::steady_clock::duration took;
        std::size_t expected;
    } cases[] = {
        {500, CHUNK_BUDGET / 2, 1000},              // quick: twice as many
        {500, CHUNK_BUDGET * 2, 250},               // slow: half as many
        {500, CHUNK_BUDGET, 500},                   // on budget: as many again
        {1, std::chrono::seconds(5), 1},            // a stalled machine still makes progress
        {500, std::chrono::nanoseconds(0), 20000},  // no measurable time: the cap
        {15000, CHUNK_BUDGET / 2, 20000},           // never past the cap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_chunk_items(c.last_items, c.took, 20000), c.expected)
            << c.last_items << " items in "
            << std::chrono::duration_cast<std::chrono::microseconds>(c.took).count() << " us";
    }
}

TEST(ClientStoreSyncMarks, ASubjectChangedDuringItsUploadStaysFlagged) {
    const StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.sync_subject_cache({{.id = "subject-1", .name = "主体"}});
    store.update_subject_cache("subject-1", "建设银行", "6217", true);
    const PendingSubjectUpdate sent = store.get_pending_subject_updates().at(0);

    store.update_subject_cache("subject-1", "农业银行", "6228", true);
    store.mark_subject_synced(sent);
    ASSERT_EQ(store.get_pending_subject_updates().size(), 1u);

    store.mark_subject_synced(store.get_pending_subject_updates().at(0));
    EXPECT_TRUE(store.get_pending_subject_updates().empty());
}

}  // namespace
}  // namespace kestrova::store::testing
