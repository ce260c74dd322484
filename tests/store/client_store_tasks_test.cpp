#include <gtest/gtest.h>

#include "store/client_store.h"
#include "store_test_support.h"

namespace kestrova::store {
namespace {

using model::InvoiceTask;
using nlohmann::json;
using testing::StoreFixture;

InvoiceTask as_task(const json& record) { return record.get<InvoiceTask>(); }

std::vector<InvoiceTask> as_tasks(const json& records) {
    std::vector<InvoiceTask> tasks;
    for (const json& record : records) tasks.push_back(as_task(record));
    return tasks;
}

model::TaskEvent as_event(const json& record) { return record.get<model::TaskEvent>(); }

json service_task(const std::string& task_id, const std::string& status,
                  const std::string& buyer_name = "购方甲") {
    json task = {{"task_id", task_id},
                 {"buyer_name", buyer_name},
                 {"buyer_tax_id", "91340100MA2XXXXXX1"},
                 {"buyer_email", "buyer@example.com"},
                 {"total_amount", "100.00"},
                 {"note", "备注"},
                 {"items", json::array({{{"product_name", "服务费"},
                                         {"quantity", "1"},
                                         {"unit_price", "100"},
                                         {"amount", "100.00"}}})},
                 {"invoice_subject",
                  {{"id", "subject-a"},
                   {"name", "主体A"},
                   {"tax_id", "9134"},
                   {"province", "安徽"},
                   {"bank_name", "现金"},
                   {"bank_account", "0"},
                   {"bank_info_preset", true}}},
                 {"created_at", "2026-07-01T08:00:00+00:00"}};
    if (!status.empty()) task["status"] = status;
    return task;
}

InvoiceTask task_of(const ClientStore& store, const std::string& task_id) {
    const std::optional<InvoiceTask> task = store.get_task(task_id);
    if (!task) throw std::runtime_error("no task " + task_id);
    return *task;
}

TEST(ClientStoreTasks, NewTasksTakeServiceValuesAndSyncStateByFinality) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_invoice_task(as_task(service_task("t-open", "pending")));
    json done = service_task("t-done", "success");
    done["invoice_number"] = "INV-1";
    done["local_path"] = "/pdf/old.pdf";
    store.upsert_invoice_task(as_task(done));
    store.upsert_invoice_task(as_task(service_task("t-odd", "weird-status")));

    const InvoiceTask open = task_of(store, "t-open");
    EXPECT_EQ(open.status, "pending");
    EXPECT_EQ(open.sync_status, "local");
    EXPECT_EQ(open.invoice_subject_id, "subject-a");
    EXPECT_EQ(open.invoice_subject_bank_name, "现金");
    EXPECT_EQ(open.invoice_subject_bank_account, "0");
    EXPECT_TRUE(open.invoice_subject_bank_info_preset);
    ASSERT_EQ(open.items.size(), 1U);
    EXPECT_EQ(open.items[0].product_name, "服务费");
    EXPECT_EQ(open.updated_at, "2026-07-01T08:00:00+00:00");  // falls back to created_at

    const InvoiceTask finished = task_of(store, "t-done");
    EXPECT_EQ(finished.sync_status, "synced");
    EXPECT_EQ(finished.invoice_number, "INV-1");
    EXPECT_EQ(finished.local_pdf_path, "/pdf/old.pdf");
    EXPECT_EQ(task_of(store, "t-odd").status, "pending");

    const auto pending = store.list_pending_tasks();
    ASSERT_EQ(pending.size(), 2U);
    for (const InvoiceTask& task : pending) EXPECT_NE(task.task_id, "t-done");
}

// A line that is not a record keeps its place through the store, so that the task is refused
// instead of being issued without it.
TEST(ClientStoreTasks, AnItemThatIsNotARecordKeepsItsPlace) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    json task = service_task("t-odd-line", "pending");
    task["items"].push_back("第二行");
    task["items"].push_back({{"product_name", "运费"}, {"amount", "5.00"}});
    store.upsert_invoice_task(as_task(task));
    const auto pending = store.list_pending_tasks();
    ASSERT_EQ(pending.size(), 1U);
    const auto& items = pending[0].items;
    ASSERT_EQ(items.size(), 3U);
    EXPECT_FALSE(items[0].malformed);
    EXPECT_TRUE(items[1].malformed);
    EXPECT_EQ(items[2].product_name, "运费");
    EXPECT_FALSE(items[2].malformed);
}

// How a service copy meets each local state: the table of the merge rules.
enum class Local {
    fresh,
    running,
    failed,
    success_pending,
    success_synced,
    edited,
    edit_failed,
    locked,
    cancelled
};

void prepare(const ClientStore& store, Local local) {
    store.upsert_invoice_task(as_task(service_task("t", "pending", "本地购方")));
    switch (local) {
        case Local::fresh:
            break;
        case Local::running:
            store.mark_task_running("t");
            break;
        case Local::failed:
            store.mark_task_failed("t", "tax site said no");
            break;
        case Local::success_pending:
            store.mark_task_success("t", "LOCAL-NO", "/pdf/local.pdf");
            break;
        case Local::success_synced:
            store.mark_task_success("t", "LOCAL-NO", "/pdf/local.pdf");
            store.mark_task_synced("t");
            break;
        case Local::edited:
            store.update_task_fields("t", {.buyer_name = "改过的购方"}, true);
            break;
        case Local::edit_failed:
            store.update_task_fields("t", {.buyer_name = "改过的购方"}, true);
            store.mark_task_edit_sync_failed("t", "network down");
            break;
        case Local::locked:
            store.apply_task_event({.task_id = "t", .status = "locked"});
            break;
        case Local::cancelled:
            store.upsert_invoice_task(as_task(service_task("t", "cancelled", "本地购方")));
            break;
    }
}

struct MergeCase {
    const char* name;
    Local local;
    std::string service_status;  // empty: the service sent no status
    std::string expected_status;
    std::string expected_sync;
    std::string expected_buyer;
    std::string expected_number;
    std::string expected_reason;
    // A finish time the copy carries; without one the local finish time must stay.
    std::string service_finished_at = "";
    friend void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }
};

class TaskMergeRules : public ::testing::TestWithParam<MergeCase> {};

TEST_P(TaskMergeRules, ServiceCopyMeetsLocalState) {
    const MergeCase& c = GetParam();
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    prepare(store, c.local);
    const InvoiceTask before = task_of(store, "t");
    json copy = service_task("t", c.service_status, "服务端购方");
    if (c.service_status == "success") copy["invoice_number"] = "SERVICE-NO";
    if (!c.service_finished_at.empty()) copy["finished_at"] = c.service_finished_at;
    store.upsert_invoice_task(as_task(copy));
    const InvoiceTask task = task_of(store, "t");
    // The batch merge follows the same rules.
    StoreFixture batch_fixture;
    prepare(batch_fixture.store(), c.local);
    EXPECT_EQ(batch_fixture.store().upsert_invoice_tasks({as_task(copy)}).merged, 1);
    InvoiceTask batch_task = task_of(batch_fixture.store(), "t");
    batch_task.updated_at = task.updated_at;
    batch_task.finished_at = task.finished_at;
    EXPECT_EQ(batch_task, task);
    EXPECT_EQ(task.status, c.expected_status);
    EXPECT_EQ(task.sync_status, c.expected_sync);
    EXPECT_EQ(task.buyer_name, c.expected_buyer);
    EXPECT_EQ(task.invoice_number, c.expected_number);
    EXPECT_EQ(task.failure_reason, c.expected_reason);
    // The failed edit's upload error stays beside the task's own reason until an upload succeeds.
    EXPECT_EQ(task.upload_error,
              c.local == Local::edit_failed && c.expected_sync != "synced" ? "network down" : "");
    // An empty service time never erases a local one (a stale copy keeps a success's finish).
    EXPECT_EQ(task.finished_at,
              c.service_finished_at.empty() ? before.finished_at : c.service_finished_at);
    EXPECT_EQ(task.created_at, before.created_at);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaskMergeRules,
    ::testing::Values(
        MergeCase{"fresh_pending", Local::fresh, "pending", "pending", "local", "服务端购方", "",
                  ""},
        MergeCase{"running_revived", Local::running, "pending", "pending", "local", "服务端购方",
                  "", ""},
        MergeCase{"failed_revived_without_status", Local::failed, "", "pending", "local",
                  "服务端购方", "", ""},
        MergeCase{"local_success_not_downgraded", Local::success_pending, "pending", "success",
                  "pending_sync", "服务端购方", "LOCAL-NO", ""},
        MergeCase{"synced_success_not_downgraded", Local::success_synced, "pending", "success",
                  "synced", "服务端购方", "LOCAL-NO", ""},
        MergeCase{"service_final_wins_over_unsent_result", Local::success_pending, "success",
                  "success", "synced", "服务端购方", "SERVICE-NO", ""},
        MergeCase{"local_edit_survives_open_copy", Local::edited, "pending", "pending",
                  "pending_edit_sync", "改过的购方", "", ""},
        MergeCase{"failed_edit_survives_open_copy", Local::edit_failed, "running", "pending",
                  "edit_sync_failed", "改过的购方", "", ""},
        MergeCase{"service_final_wins_over_edit", Local::edited, "success", "success", "synced",
                  "服务端购方", "SERVICE-NO", ""},
        MergeCase{"locked_kept", Local::locked, "pending", "locked", "local", "服务端购方", "", ""},
        MergeCase{"cancelled_kept_against_open_copy", Local::cancelled, "pending", "cancelled",
                  "synced", "服务端购方", "", ""},
        MergeCase{"running_with_unknown_status_revived", Local::running, "weird", "pending",
                  "local", "服务端购方", "", ""},
        MergeCase{"service_finish_time_replaces_local", Local::success_synced, "success", "success",
                  "synced", "服务端购方", "SERVICE-NO", "", "2026-07-05T00:00:00+00:00"}),
    [](const ::testing::TestParamInfo<MergeCase>& test_case) {
        return std::string(test_case.param.name);
    });

struct EventCase {
    const char* name;
    Local local;
    json event;
    bool expected_changed;
    std::string expected_status;
    std::string expected_sync;
    std::string expected_number;
    friend void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }
};

class TaskEventRules : public ::testing::TestWithParam<EventCase> {};

TEST_P(TaskEventRules, EventMeetsLocalState) {
    const EventCase& c = GetParam();
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    prepare(store, c.local);
    EXPECT_EQ(store.apply_task_event(as_event(c.event)), c.expected_changed);
    const InvoiceTask task = task_of(store, "t");
    EXPECT_EQ(task.status, c.expected_status);
    EXPECT_EQ(task.sync_status, c.expected_sync);
    EXPECT_EQ(task.invoice_number, c.expected_number);
}

INSTANTIATE_TEST_SUITE_P(Table, TaskEventRules,
                         ::testing::Values(EventCase{"success_event_finishes_pending",
                                                     Local::fresh,
                                                     {{"task_id", " t "},
                                                      {"status", "success"},
                                                      {"invoice_number", "EV-1"},
                                                      {"finished_at", "2026-07-02T00:00:00+00:00"}},
                                                     true,
                                                     "success",
                                                     "synced",
                                                     "EV-1"},
                                           EventCase{"final_event_keeps_number_when_empty",
                                                     Local::success_pending,
                                                     {{"task_id", "t"}, {"status", "success"}},
                                                     true,
                                                     "success",
                                                     "synced",
                                                     "LOCAL-NO"},
                                           EventCase{"pending_event_never_reopens_final",
                                                     Local::success_synced,
                                                     {{"task_id", "t"}, {"status", "pending"}},
                                                     false,
                                                     "success",
                                                     "synced",
                                                     "LOCAL-NO"},
                                           EventCase{"open_event_skips_local_edit",
                                                     Local::edited,
                                                     {{"task_id", "t"}, {"status", "locked"}},
                                                     false,
                                                     "pending",
                                                     "pending_edit_sync",
                                                     ""},
                                           EventCase{"open_event_sets_status",
                                                     Local::fresh,
                                                     {{"task_id", "t"}, {"status", "locked"}},
                                                     true,
                                                     "locked",
                                                     "local",
                                                     ""},
                                           EventCase{"unknown_status_ignored",
                                                     Local::fresh,
                                                     {{"task_id", "t"}, {"status", "done"}},
                                                     false,
                                                     "pending",
                                                     "local",
                                                     ""},
                                           EventCase{"unknown_task_ignored",
                                                     Local::fresh,
                                                     {{"task_id", "other"}, {"status", "success"}},
                                                     false,
                                                     "pending",
                                                     "local",
                                                     ""},
                                           EventCase{"missing_id_ignored",
                                                     Local::fresh,
                                                     {{"status", "success"}},
                                                     false,
                                                     "pending",
                                                     "local",
                                                     ""}),
                         [](const ::testing::TestParamInfo<EventCase>& test_case) {
                             return std::string(test_case.param.name);
                         });

TEST(ClientStoreTasks, LocalTransitionsFollowTheRunner) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_invoice_task(as_task(service_task("t", "pending")));
    store.mark_task_running("t");
    EXPECT_EQ(task_of(store, "t").status, "running");
    store.mark_task_retry_pending("t", "form not completed");
    InvoiceTask task = task_of(store, "t");
    EXPECT_EQ(task.status, "pending");
    EXPECT_EQ(task.sync_status, "local");
    EXPECT_EQ(task.failure_reason, "form not completed");
    ASSERT_EQ(store.list_pending_tasks().size(), 1U);

    store.mark_task_success("t", "INV-9", "/pdf/9.pdf");
    task = task_of(store, "t");
    EXPECT_EQ(task.status, "success");
    EXPECT_EQ(task.sync_status, "pending_sync");
    EXPECT_EQ(task.failure_reason, "");
    EXPECT_FALSE(task.finished_at.empty());
    ASSERT_EQ(store.list_unsynced_tasks().size(), 1U);

    // An upload error has its own field; the issuing's reason is left as it was.
    store.mark_task_sync_failed("t", std::string(1500, 'x'));
    task = task_of(store, "t");
    EXPECT_EQ(task.sync_status, "sync_failed");
    EXPECT_EQ(task.upload_error, std::string(1000, 'x'));
    EXPECT_EQ(task.failure_reason, "");
    store.mark_task_synced("t");
    EXPECT_TRUE(store.list_unsynced_tasks().empty());
    EXPECT_EQ(task_of(store, "t").upload_error, "");
    // Marks on an unknown task change nothing and do not fail.
    store.mark_task_running("missing");
    EXPECT_FALSE(store.get_task("missing").has_value());
}

TEST(ClientStoreTasks, FieldEditsUseTheFixedColumnListAndSurviveStaleCopies) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_invoice_task(as_task(service_task("t", "pending")));
    const InvoiceTask before = task_of(store, "t");
    // An edit that names no field changes nothing, not even the update time.
    store.update_task_fields("t", {}, true);
    EXPECT_EQ(task_of(store, "t"), before);

    store.update_task_fields(
        "t",
        {.total_amount = "100.00",
         .items = std::vector<model::InvoiceLine>{{.product_name = "新品名", .amount = "100.00"}}},
        true);
    InvoiceTask task = task_of(store, "t");
    EXPECT_EQ(task.status, "pending");
    EXPECT_EQ(task.sync_status, "pending_edit_sync");
    ASSERT_EQ(task.items.size(), 1U);
    EXPECT_EQ(task.items[0].product_name, "新品名");

    store.upsert_invoice_task(as_task(service_task("t", "pending")));
    task = task_of(store, "t");
    EXPECT_EQ(task.items[0].product_name, "新品名");
    EXPECT_EQ(task.sync_status, "pending_edit_sync");
    ASSERT_EQ(store.list_unsynced_tasks().size(), 1U);

    // The resend to a new address does not mark the task for upload.
    store.mark_task_synced("t");
    store.update_task_fields("t", {.buyer_email = "new@example.com"}, false);
    task = task_of(store, "t");
    EXPECT_EQ(task.buyer_email, "new@example.com");
    EXPECT_EQ(task.sync_status, "synced");
}

struct AddressCopyCase {
    const char* name;
    json service_updated_at;  // null: the copy has no update time (its creation time counts)
    std::string expected_email;
    friend void PrintTo(const AddressCopyCase& c, std::ostream* os) { *os << c.name; }
};

class ChangedAddressMerge : public ::testing::TestWithParam<AddressCopyCase> {};

// A finished task's address changed here (a resend from the history) is not sent to the service;
// a copy of the service made before the change must not bring the old address back.
TEST_P(ChangedAddressMerge, ServiceCopyOfAFinishedTaskMeetsANewLocalAddress) {
    const AddressCopyCase& c = GetParam();
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    json copy = service_task("t", "success");
    copy["invoice_number"] = "SERVICE-NO";
    store.upsert_invoice_task(as_task(copy));
    store.update_task_fields("t", {.buyer_email = "new@example.com"}, false);

    if (!c.service_updated_at.is_null()) copy["updated_at"] = c.service_updated_at;
    copy["buyer_name"] = "服务端改过的购方";
    for (const bool batch : {false, true}) {
        if (batch) {
            store.upsert_invoice_tasks({as_task(copy)});
        } else {
            store.upsert_invoice_task(as_task(copy));
        }
        const InvoiceTask task = task_of(store, "t");
        EXPECT_EQ(task.buyer_email, c.expected_email) << (batch ? "batch" : "single");
        // Only the address is kept: the rest of the copy is merged as always.
        EXPECT_EQ(task.buyer_name, "服务端改过的购方");
        EXPECT_EQ(task.sync_status, "synced");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedAddressMerge,
    ::testing::Values(
        AddressCopyCase{"older_copy_keeps_local", "2026-07-01T08:00:00+00:00", "new@example.com"},
        AddressCopyCase{"copy_without_update_time_keeps_local", nullptr, "new@example.com"},
        AddressCopyCase{"unreadable_time_keeps_local", "soon", "new@example.com"},
        AddressCopyCase{"newer_copy_wins", "2999-01-01T00:00:00+00:00", "buyer@example.com"},
        AddressCopyCase{"newer_copy_in_another_zone_wins", "2999-01-01T08:00:00.5+08:00",
                        "buyer@example.com"}),
    [](const ::testing::TestParamInfo<AddressCopyCase>& test_case) {
        return std::string(test_case.param.name);
    });

TEST(ClientStoreTasks, AnAddressEditedForUploadIsNotKeptAgainstTheService) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_invoice_task(as_task(service_task("t", "pending")));
    // The editor's change goes up with the task's edits; once sent, the service's copy rules.
    store.update_task_fields("t", {.buyer_email = "edited@example.com"}, true);
    store.mark_task_synced("t");
    store.upsert_invoice_task(as_task(service_task("t", "pending")));
    EXPECT_EQ(task_of(store, "t").buyer_email, "buyer@example.com");
}

TEST(ClientStoreTasks, StatusEditAcceptsOnlyPendingAndSuccess) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_invoice_task(as_task(service_task("t", "pending")));
    store.update_task_status("t", "success");
    EXPECT_EQ(task_of(store, "t").sync_status, "pending_sync");
    EXPECT_FALSE(task_of(store, "t").finished_at.empty());
    store.update_task_status("t", "pending");
    EXPECT_EQ(task_of(store, "t").status, "pending");
    EXPECT_EQ(task_of(store, "t").finished_at, "");
    const InvoiceTask before = task_of(store, "t");
    try {
        store.update_task_status("t", "cancelled");
        ADD_FAILURE() << "accepted cancelled";
    } catch (const StoreError& error) {
        EXPECT_STREQ(error.what(), "不支持的状态: cancelled");
    }
    EXPECT_EQ(task_of(store, "t"), before);
}

TEST(ClientStoreTasks, BadServiceRecordsAreRefusedOrNormalised) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    EXPECT_THROW(store.upsert_invoice_task(as_task({{"buyer_name", "无编号"}})), StoreError);
    EXPECT_THROW(store.upsert_invoice_task(as_task({{"task_id", "   "}})), StoreError);
    EXPECT_THROW(store.upsert_invoice_task(as_task(json::array())), StoreError);
    EXPECT_TRUE(store.list_all_tasks().empty());

    const std::string huge(200000, 'N');
    store.upsert_invoice_task(as_task({{"task_id", "t-bad"},
                                       {"items", "not a list"},
                                       {"invoice_subject", "not an object"},
                                       {"buyer_name", nullptr},
                                       {"note", huge},
                                       {"total_amount", 12.5}}));
    InvoiceTask task = task_of(store, "t-bad");
    EXPECT_TRUE(task.items.empty());
    EXPECT_EQ(task.invoice_subject_id, "");
    EXPECT_EQ(task.buyer_name, "");
    EXPECT_EQ(task.note, huge);
    EXPECT_EQ(task.total_amount, "12.5");
    EXPECT_FALSE(task.created_at.empty());

    store.upsert_invoice_task(as_task(
        {{"task_id", "t-bad"}, {"items", json::array({1, "x", {{"product_name", "只留对象"}}})}}));
    // Lines that are not objects keep their places, so that the task is refused, not issued short.
    task = task_of(store, "t-bad");
    ASSERT_EQ(task.items.size(), 3U);
    EXPECT_TRUE(task.items[0].malformed);
    EXPECT_TRUE(task.items[1].malformed);
    EXPECT_EQ(task.items[2].product_name, "只留对象");
    EXPECT_FALSE(task.items[2].malformed);
}

TEST(ClientStoreTasks, BatchMergeSkipsBadRecordsAndKeepsTheRest) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    const TaskMergeResult result =
        store.upsert_invoice_tasks(as_tasks(json::array({service_task("t-1", "pending"),
                                                         {{"buyer_name", "无编号"}},
                                                         "junk",
                                                         service_task("t-2", "success")})));
    EXPECT_EQ(result.merged, 2);
    EXPECT_EQ(result.skipped.size(), 2U);
    EXPECT_EQ(store.list_all_tasks().size(), 2U);
    EXPECT_EQ(store.upsert_invoice_tasks({}).merged, 0);
}

TEST(ClientStoreTasks, ListsFilterBySubjectAndOrderByCreation) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    json older = service_task("t-old", "pending");
    older["created_at"] = "2026-07-01T08:00:00+00:00";
    older["updated_at"] = "2026-07-09T08:00:00+00:00";
    json newer = service_task("t-new", "pending");
    newer["created_at"] = "2026-07-02T08:00:00+00:00";
    newer["invoice_subject"]["id"] = "subject-b";
    store.upsert_invoice_task(as_task(newer));
    store.upsert_invoice_task(as_task(older));

    const auto all = store.list_all_tasks();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].task_id, "t-new");
    const auto pending = store.list_pending_tasks();
    ASSERT_EQ(pending.size(), 2U);
    EXPECT_EQ(pending[0].task_id, "t-old");
    ASSERT_EQ(store.list_pending_tasks("subject-a").size(), 1U);
    EXPECT_EQ(store.list_pending_tasks("subject-a")[0].task_id, "t-old");
    EXPECT_TRUE(store.list_all_tasks("no-such-subject").empty());
}

TEST(ClientStoreTasks, WaitingListHoldsOpenAndHeldTasksNewestFirst) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    const struct {
        const char* task_id;
        const char* status;
        bool held;
        bool listed;
    } cases[] = {
        {"pending", "pending", false, true},      {"running", "running", false, true},
        {"locked", "locked", false, false},       {"locked-held", "locked", true, true},
        {"success", "success", false, false},     {"failed", "failed", false, false},
        {"cancelled", "cancelled", false, false},
    };
    int minute = 0;
    for (const auto& c : cases) {
        json task = service_task(c.task_id, c.held ? "pending" : c.status);
        task["created_at"] = "2026-07-01T08:0" + std::to_string(minute++) + ":00+00:00";
        store.upsert_invoice_task(as_task(task));
        if (c.held) {
            store.hold_task(c.task_id, "上次开票已提交，可能已开具，请在税局核实", "");
            fixture.raw().exec(std::string("UPDATE invoice_tasks SET status = '") + c.status +
                               "' WHERE task_id = '" + c.task_id + "'");
        }
    }
    // Newest first.
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        if (c.listed) expected.insert(expected.begin(), c.task_id);
    }
    std::vector<std::string> listed;
    for (const InvoiceTask& task : store.list_waiting_tasks()) listed.push_back(task.task_id);
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(store.list_waiting_tasks("subject-b").empty());
}

TEST(ClientStoreTasks, HistoryFilterSearchOrderAndPages) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    for (int i = 0; i < 5; ++i) {
        json task =
            service_task("a-" + std::to_string(i), "success", "安徽测试购方" + std::to_string(i));
        task["finished_at"] = "2026-07-10T08:0" + std::to_string(i) + ":00+00:00";
        task["invoice_number"] = "INV-A" + std::to_string(i);
        store.upsert_invoice_task(as_task(task));
    }
    json other = service_task("b-0", "failed", "安徽测试购方B");
    other["invoice_subject"]["id"] = "subject-b";
    other["invoice_number"] = "INV-B0";
    other["finished_at"] = "2026-07-10T07:00:00+00:00";
    store.upsert_invoice_task(as_task(other));
    store.upsert_invoice_task(as_task(service_task("a-open", "pending", "安徽测试购方X")));
    // Created first but finished last: first in history.
    json late = service_task("a-late", "cancelled", "晚完成");
    late["created_at"] = "2026-06-01T00:00:00+00:00";
    late["finished_at"] = "2026-07-11T00:00:00+00:00";
    store.upsert_invoice_task(as_task(late));

    EXPECT_EQ(store.count_history_tasks("subject-a", "buyer_name", " 安徽测试 "), 5);
    EXPECT_EQ(store.count_history_tasks(), 7);
    const auto page = store.list_history_tasks_page("subject-a", "buyer_name", "安徽测试", 2, 2);
    ASSERT_EQ(page.size(), 2U);
    EXPECT_EQ(page[0].task_id, "a-2");
    EXPECT_EQ(page[1].task_id, "a-1");
    const auto found = store.list_history_tasks_page("", "invoice_number", "inv-b");
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].task_id, "b-0");
    // An unknown search field searches buyer names; a keyword is data, never SQL.
    EXPECT_EQ(store.count_history_tasks("", "status) OR (1=1", "晚完成"), 1);
    EXPECT_EQ(store.count_history_tasks("", "buyer_name", "' OR '1'='1"), 0);
    // "%" stays a wildcard in the keyword.
    EXPECT_EQ(store.count_history_tasks("", "buyer_name", "安徽%购方"), 6);

    const auto history = store.list_history_tasks();
    ASSERT_EQ(history.size(), 7U);
    EXPECT_EQ(history[0].task_id, "a-late");
    // Page bounds: size 0 means 20, sizes are clamped to 1..200, pages below 1 are page 1.
    const struct {
        int page;
        int page_size;
        std::size_t expected_rows;
        std::size_t expected_first;  // index into the full history
    } bounds[] = {
        {0, 0, 7, 0}, {1, 1000, 7, 0}, {3, 5, 0, 0}, {2, -5, 1, 1}, {-3, 2, 2, 0},
    };
    for (const auto& b : bounds) {
        const auto rows = store.list_history_tasks_page("", "buyer_name", "", b.page, b.page_size);
        ASSERT_EQ(rows.size(), b.expected_rows) << b.page << "/" << b.page_size;
        if (!rows.empty()) {
            EXPECT_EQ(rows[0].task_id, history[b.expected_first].task_id)
                << b.page << "/" << b.page_size;
        }
    }
}

TEST(ClientStoreTasks, HistoryByFinishTimeAndStatusWithTheAmountsOfWhatItLists) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    const struct {
        const char* id;
        const char* status;
        const char* finished_at;  // empty: the update time counts
        const char* updated_at;
        const char* amount;
    } seeded[] = {
        // 2026-07-10 00:30 in China, written by the service with its own offset.
        {"cn-early", "success", "2026-07-10T00:30:00+08:00", "", "10.00"},
        // 2026-07-09 23:59:59 in China.
        {"day-before", "success", "2026-07-09T15:59:59Z", "", "20.00"},
        {"failed", "failed", "2026-07-10T03:00:00+00:00", "", "30.50"},
        {"by-update", "cancelled", "", "2026-07-10T12:00:00+00:00", "40"},
        {"next-day", "success", "2026-07-10T16:00:00.250+00:00", "", "50"},
    };
    for (const auto& row : seeded) {
        json task = service_task(row.id, row.status, std::string("购方") + row.id);
        task["finished_at"] = row.finished_at;
        task["updated_at"] = row.updated_at;
        task["total_amount"] = row.amount;
        store.upsert_invoice_task(as_task(task));
    }
    const auto ids = [&](const HistoryFilter& filter) {
        std::vector<std::string> listed;
        for (const InvoiceTask& task : store.list_history_tasks(filter)) {
            listed.push_back(task.task_id);
        }
        return listed;
    };
    // The China day 2026-07-10 in UTC.
    HistoryFilter day;
    day.finished_from = "2026-07-09 16:00:00";
    day.finished_before = "2026-07-10 16:00:00";
    EXPECT_EQ(ids(day), (std::vector<std::string>{"by-update", "failed", "cn-early"}));
    EXPECT_EQ(store.count_history_tasks(day), 3);
    EXPECT_EQ(store.list_history_amounts(day), (std::vector<std::string>{"40", "30.50", "10.00"}));
    const auto page = store.list_history_tasks_page(day, 2, 2);
    ASSERT_EQ(page.size(), 1U);
    EXPECT_EQ(page[0].task_id, "cn-early");

    HistoryFilter issued = day;
    issued.statuses = {"success"};
    EXPECT_EQ(ids(issued), std::vector<std::string>{"cn-early"});
    issued.finished_from.clear();
    issued.finished_before.clear();
    EXPECT_EQ(ids(issued), (std::vector<std::string>{"next-day", "cn-early", "day-before"}));
    // Statuses are values, never SQL; a waiting status is never history.
    HistoryFilter odd;
    odd.statuses = {"success') OR ('1'='1", "pending"};
    EXPECT_EQ(store.count_history_tasks(odd), 0);
    HistoryFilter searched = day;
    searched.search_field = "buyer_name";
    searched.keyword = "FAILED";
    EXPECT_EQ(ids(searched), std::vector<std::string>{"failed"});
}

}  // namespace
}  // namespace kestrova::store
