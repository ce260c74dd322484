// The hold of a task whose invoice may already exist on the tax site: no merge, event, edit or
// retry brings it back to the runner; only the merchant's decision or a final state ends it.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "store/client_store.h"
#include "store/iso_time.h"
#include "store_test_support.h"

namespace kestrova::store {
namespace {

using model::InvoiceTask;
using testing::StoreFixture;

InvoiceTask service_copy(const std::string& status, const std::string& invoice_number = "") {
    InvoiceTask task;
    task.task_id = "t";
    task.status = status;
    task.buyer_name = "购方甲";
    task.buyer_tax_id = "91340100MA2XXXXXX1";
    task.total_amount = "100.00";
    task.invoice_subject_id = "subject-a";
    task.invoice_subject_name = "主体A";
    task.items = {model::InvoiceLine{
        .product_name = "服务费", .quantity = "1", .unit_price = "100", .amount = "100.00"}};
    task.invoice_number = invoice_number;
    task.created_at = "2026-07-01T08:00:00+00:00";
    return task;
}

model::TaskEvent event(const std::string& status, const std::string& invoice_number = "") {
    return {"t", status, "2026-07-01T09:00:00+00:00", "", invoice_number, ""};
}

InvoiceTask task_of(const ClientStore& store) {
    const std::optional<InvoiceTask> task = store.get_task("t");
    if (!task) throw std::runtime_error("no task t");
    return *task;
}

// How the task came to be held: its attempt ended "may have been issued", or the client ended
// while submitting (the "submitting" mark written before the press, the task still running).
enum class HeldBy { outcome, killed_while_submitting };

void hold(const ClientStore& store, HeldBy how) {
    store.upsert_invoice_task(service_copy("pending"));
    ASSERT_TRUE(store.mark_task_running("t"));
    store.mark_task_submitting("t");
    if (how == HeldBy::outcome) {
        store.hold_task("t", "发票开具已提交，可能已开具，请在税局核实：发票文件下载失败",
                        "26342000002239653842");
    }
}

struct KeepCase {
    const char* name;
    std::function<void(const ClientStore&)> path;
};

class HeldTaskStaysHeld : public ::testing::TestWithParam<std::tuple<HeldBy, KeepCase>> {};

TEST_P(HeldTaskStaysHeld, AndIsNeverGivenToTheRunner) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    const auto& [how, keep] = GetParam();
    hold(store, how);
    keep.path(store);

    const InvoiceTask task = task_of(store);
    EXPECT_TRUE(task.held()) << keep.name;
    EXPECT_NE(task.status, "success");
    EXPECT_TRUE(store.list_pending_tasks().empty());
    EXPECT_FALSE(store.mark_task_running("t"));
    // It stays in the tasks section's list for the merchant to decide.
    ASSERT_EQ(store.list_waiting_tasks().size(), 1U);
    EXPECT_TRUE(store.list_waiting_tasks().front().held());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HeldTaskStaysHeld,
    ::testing::Combine(
        ::testing::Values(HeldBy::outcome, HeldBy::killed_while_submitting),
        ::testing::Values(
            // Task synchronisation: a task left running comes back as pending, still held.
            KeepCase{"service_pending",
                     [](const ClientStore& s) { s.upsert_invoice_task(service_copy("pending")); }},
            KeepCase{"service_running",
                     [](const ClientStore& s) { s.upsert_invoice_task(service_copy("running")); }},
            KeepCase{"service_locked_then_pending",
                     [](const ClientStore& s) {
                         s.upsert_invoice_task(service_copy("locked"));
                         s.upsert_invoice_task(service_copy("pending"));
                     }},
            // The waiting-task fetch and the reconcile merge lists.
            KeepCase{"batch_merge",
                     [](const ClientStore& s) {
                         s.upsert_invoice_tasks({service_copy("pending"), service_copy("")});
                     }},
            KeepCase{"event_pending",
                     [](const ClientStore& s) { s.apply_task_event(event("pending")); }},
            KeepCase{"event_running_then_merge",
                     [](const ClientStore& s) {
                         s.apply_task_event(event("running"));
                         s.upsert_invoice_task(service_copy("pending"));
                     }},
            KeepCase{"editor_fields",
                     [](const ClientStore& s) {
                         model::TaskEdit update;
                         update.total_amount = "90.00";
                         s.update_task_fields("t", update, true);
                     }},
            KeepCase{"editor_status_pending",
                     [](const ClientStore& s) { s.update_task_status("t", "pending"); }},
            KeepCase{"retry_mark",
                     [](const ClientStore& s) { s.mark_task_retry_pending("t", "用户手动停止"); }},
            KeepCase{"edit_upload_failed",
                     [](const ClientStore& s) { s.mark_task_edit_sync_failed("t", "网络错误"); }},
            // The client restarts: the hold is in the file.
            KeepCase{"reopened",
                     [](const ClientStore& s) {
                         const ClientStore reopened(s.db_path());
                         EXPECT_TRUE(reopened.get_task("t")->held());
                     }})),
    [](const auto& test_case) {
        return std::string(std::get<0>(test_case.param) == HeldBy::outcome ? "held_" : "killed_") +
               std::get<1>(test_case.param).name;
    });

struct ReleaseCase {
    const char* name;
    std::function<void(const ClientStore&)> path;
    const char* status;
    const char* invoice_number;
};

class HeldTaskReleased : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(HeldTaskReleased, ByAFinalStateOrTheMerchant) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    hold(store, HeldBy::outcome);
    GetParam().path(store);
    const InvoiceTask task = task_of(store);
    EXPECT_FALSE(task.held());
    EXPECT_EQ(task.issue_hold_reason, "");
    EXPECT_EQ(task.issue_hold_invoice_number, "");
    EXPECT_EQ(task.status, GetParam().status);
    EXPECT_EQ(task.invoice_number, GetParam().invoice_number);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HeldTaskReleased,
    ::testing::Values(
        ReleaseCase{"service_success",
                    [](const ClientStore& s) {
                        s.upsert_invoice_task(service_copy("success", "26342000002239653842"));
                    },
                    "success", "26342000002239653842"},
        ReleaseCase{"service_cancelled",
                    [](const ClientStore& s) { s.upsert_invoice_task(service_copy("cancelled")); },
                    "cancelled", ""},
        ReleaseCase{"event_success",
                    [](const ClientStore& s) {
                        s.apply_task_event(event("success", "26342000002239653842"));
                    },
                    "success", "26342000002239653842"},
        ReleaseCase{
            "merchant_found_it_issued",
            [](const ClientStore& s) { s.mark_task_success("t", "26342000002239653842", ""); },
            "success", "26342000002239653842"},
        ReleaseCase{"editor_status_success",
                    [](const ClientStore& s) { s.update_task_status("t", "success"); }, "success",
                    ""},
        ReleaseCase{"merchant_found_nothing",
                    [](const ClientStore& s) { EXPECT_TRUE(s.release_task_hold("t")); }, "pending",
                    ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ClientStoreTaskHold, TheHoldKeepsTheAttemptsReasonAndNumberUntilReleased) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    hold(store, HeldBy::outcome);
    InvoiceTask task = task_of(store);
    EXPECT_EQ(task.issue_hold, model::TASK_HOLD_HELD);
    EXPECT_EQ(task.status, "pending");
    EXPECT_EQ(task.sync_status, "local");
    EXPECT_EQ(task.issue_hold_invoice_number, "26342000002239653842");
    EXPECT_NE(task.issue_hold_reason.find("发票文件下载失败"), std::string::npos);

    store.hold_task("t", std::string(1500, 'x'), "");
    EXPECT_EQ(task_of(store).issue_hold_reason, std::string(1000, 'x'));

    // Released, it is an ordinary pending task again, without the old reason.
    ASSERT_TRUE(store.release_task_hold("t"));
    task = task_of(store);
    EXPECT_EQ(task.failure_reason, "");
    ASSERT_EQ(store.list_pending_tasks().size(), 1U);
    EXPECT_TRUE(store.mark_task_running("t"));
    // Nothing held, nothing to release.
    EXPECT_FALSE(store.release_task_hold("t"));
}

// The look-up on the site searches from the press on: the submitting mark's time stays with the
// hold through the outcome and later holds, and leaves with the hold.
TEST(ClientStoreTaskHold, ThePressTimeStaysWithTheHoldUntilItEnds) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    const IsoTime before = iso_now();
    hold(store, HeldBy::killed_while_submitting);
    const std::string pressed = task_of(store).issue_hold_pressed_at;
    const std::optional<IsoTime> pressed_time = parse_iso_time(pressed);
    ASSERT_TRUE(pressed_time) << pressed;
    EXPECT_GE(*pressed_time, before);
    EXPECT_LE(*pressed_time, iso_now());

    store.hold_task("t", "发票开具已提交，可能已开具，请在税局核实", "");
    store.hold_task("t", "税局未查到该发票（查询于 2026-07-01 17:00:00）", "");
    EXPECT_EQ(task_of(store).issue_hold_pressed_at, pressed);
    EXPECT_EQ(ClientStore(store.db_path()).get_task("t")->issue_hold_pressed_at, pressed);

    ASSERT_TRUE(store.release_task_hold("t"));
    EXPECT_EQ(task_of(store).issue_hold_pressed_at, "");

    // A hold without a submitting mark still has a start: the attempt's own.
    ASSERT_TRUE(store.mark_task_running("t"));
    const std::string started = task_of(store).updated_at;
    store.hold_task("t", "发票开具已提交，可能已开具，请在税局核实", "");
    EXPECT_EQ(task_of(store).issue_hold_pressed_at, started);
    store.mark_task_success("t", "26342000002239653842", "");
    EXPECT_EQ(task_of(store).issue_hold_pressed_at, "");
}

// Whether an invoice the site lists is already another task's: issued with it, or read by a held
// attempt.
TEST(ClientStoreTaskHold, TheTasksCarryingAnInvoiceNumberAreFoundIssuedOrHeld) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    hold(store, HeldBy::outcome);
    InvoiceTask issued = service_copy("pending");
    issued.task_id = "u";
    store.upsert_invoice_task(issued);
    store.mark_task_success("u", "26342000002239650001", "");
    InvoiceTask other = service_copy("pending");
    other.task_id = "v";
    store.upsert_invoice_task(other);

    EXPECT_EQ(store.tasks_with_invoice_number("26342000002239653842"),
              std::vector<std::string>{"t"});
    EXPECT_EQ(store.tasks_with_invoice_number("26342000002239650001"),
              std::vector<std::string>{"u"});
    EXPECT_TRUE(store.tasks_with_invoice_number("26342000002239659999").empty());
    EXPECT_TRUE(store.tasks_with_invoice_number("").empty());
}

TEST(ClientStoreTaskHold, AHeldTasksPdfIsKeptFromTheCleanUpUntilTheHoldEnds) {
    const std::string pdf = "/data/fapiao_pdf/2026-07-01/购方甲_26342000002239653842.pdf";
    for (const HeldBy how : {HeldBy::outcome, HeldBy::killed_while_submitting}) {
        StoreFixture fixture;
        const ClientStore& store = fixture.store();
        // An issued task the merchant set back to pending, whose next attempt was submitted.
        store.upsert_invoice_task(service_copy("pending"));
        store.mark_task_success("t", "26342000002239653842", pdf);
        store.update_task_status("t", "pending");
        EXPECT_TRUE(store.protected_pdf_paths().empty());
        hold(store, how);
        EXPECT_EQ(store.protected_pdf_paths(), std::set<std::string>{pdf});

        ASSERT_TRUE(store.release_task_hold("t"));
        EXPECT_TRUE(store.protected_pdf_paths().empty());
    }
}

TEST(ClientStoreTaskHold, OnlyAPendingTaskStartsRunning) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_invoice_task(service_copy("success", "INV-1"));
    EXPECT_FALSE(store.mark_task_running("t"));
    EXPECT_EQ(task_of(store).status, "success");
    EXPECT_FALSE(store.mark_task_running("missing"));
}

TEST(ClientStoreTaskHold, AHeldTaskTheServiceLockedStaysListed) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    hold(store, HeldBy::outcome);
    store.apply_task_event(event("locked"));
    ASSERT_EQ(store.list_waiting_tasks().size(), 1U);
    EXPECT_EQ(store.list_waiting_tasks().front().status, "locked");
    // An ordinary locked task is not the tasks section's.
    EXPECT_TRUE(store.release_task_hold("t"));
    EXPECT_TRUE(store.list_waiting_tasks().empty());
}

}  // namespace
}  // namespace kestrova::store
