// How a run ends before any browser work, and the notice the tasks section shows for each way a
// run can end.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "issuing/auto_invoice_runner.h"
#include "issuing/run_notice.h"
#include "support/temp_dir.h"
#include "taxsite/flow_outcome.h"

namespace kestrova::issuing {
namespace {

// A notice of nullopt means that this ending shows the merchant nothing.
struct NoticeCase {
    const char* name;
    RunOutcome outcome;
    std::optional<RunNotice> notice;
};

class RunEndNotice : public ::testing::TestWithParam<NoticeCase> {};

// The completed row has three non-zero counts and still expects no notice, while the bank row has
// none and expects one.
TEST_P(RunEndNotice, FollowsTheReasonNotTheCounts) {
    const std::optional<RunNotice> notice = run_end_notice(GetParam().outcome);
    // Stops the test when only one side has a notice, so the dereferences below are reached only
    // when both have one.
    ASSERT_EQ(notice.has_value(), GetParam().notice.has_value());
    if (!notice) return;
    EXPECT_EQ(notice->title, GetParam().notice->title);
    EXPECT_EQ(notice->text, GetParam().notice->text);
}

// The title follows from the reason, and the text is the outcome's own message passed on
// unchanged. failed_to_start appears twice: with a message it gives a notice, with an empty one it
// gives none.
INSTANTIATE_TEST_SUITE_P(
    Reasons, RunEndNotice,
    ::testing::Values(
        NoticeCase{"completed", {RunEndReason::completed, "", 2, 1, 1}, std::nullopt},
        NoticeCase{"nothing_to_do", {RunEndReason::nothing_to_do, "没有待开票任务"}, std::nullopt},
        NoticeCase{"stopped", {RunEndReason::stopped_by_merchant, "", 1}, std::nullopt},
        NoticeCase{"bank",
                   {RunEndReason::bank_check_refused, "以下开票主体的银行信息不完整"},
                   RunNotice{"银行信息不完整", "以下开票主体的银行信息不完整"}},
        NoticeCase{"quota",
                   {RunEndReason::quota_refused, "官方邮件代发剩余 1 封，本次需要 2 封"},
                   RunNotice{"官方邮件代发额度不足", "官方邮件代发剩余 1 封，本次需要 2 封"}},
        NoticeCase{"login",
                   {RunEndReason::login_expired, taxsite::TAX_SITE_LOGIN_EXPIRED_REASON, 1, 1},
                   RunNotice{"税局登录已失效", taxsite::TAX_SITE_LOGIN_EXPIRED_REASON}},
        NoticeCase{"browser_closed",
                   {RunEndReason::browser_closed, BROWSER_CLOSED_RUN_MESSAGE},
                   RunNotice{"税局浏览器已关闭", BROWSER_CLOSED_RUN_MESSAGE}},
        NoticeCase{"start_failed",
                   {RunEndReason::failed_to_start, "无法连接到调试端口"},
                   RunNotice{"无法连接税局浏览器", "无法连接到调试端口"}},
        NoticeCase{"declined", {RunEndReason::failed_to_start, ""}, std::nullopt}),
    [](const ::testing::TestParamInfo<NoticeCase>& param) {
        // The name becomes part of the test's name, so each row needs a unique one made of
        // letters, digits and underscores.
        return std::string(param.param.name);
    });

// A runner over a real store file, without a browser.
class RunnerWithoutBrowser : public ::testing::Test {
  protected:
    RunOutcome run() {
        AutoInvoiceRunnerOptions options;
        // Collects the events in the fixture, which outlives the temporary runner below, so tests
        // can inspect them once run() has returned.
        options.events = [this](const RunEvent& event) { events.push_back(event); };
        // The null pointer stands in the browser's place, so a run can get no further than the
        // steps that need none.
        return AutoInvoiceRunner(nullptr, store, {}, dir / "pdf", options).run_all_pending();
    }

    void add_pending_task() {
        model::InvoiceTask task;
        task.task_id = "t1";
        task.status = "pending";
        task.buyer_name = "上海明远贸易有限公司";
        task.total_amount = "10.00";
        task.created_at = "2026-07-15T08:00:00+00:00";
        store.upsert_invoice_task(task);
    }

    // Declared before the store because the database path is built from it and the members are
    // initialised in this order.
    test::TempDir dir;
    store::ClientStore store{dir / "client.db"};
    std::vector<RunEvent> events;
};

TEST_F(RunnerWithoutBrowser, NoWaitingTaskEndsTheRunWithNothingToDo) {
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.reason, RunEndReason::nothing_to_do);
    // Fixes the whole sequence, one log line and then the end event, and makes the two indexed
    // reads below valid.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(std::get<RunLogLine>(events[0]).text, "没有待开票任务");
    EXPECT_EQ(std::get<RunEnded>(events[1]).outcome.reason, RunEndReason::nothing_to_do);
}

TEST_F(RunnerWithoutBrowser, AWaitingTaskWithoutABrowserFailsToStartAndStaysPending) {
    add_pending_task();
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.reason, RunEndReason::failed_to_start);
    // The counts are unsigned, so a sum of 0 shows in one check that no task was counted as
    // issued, failed or held.
    EXPECT_EQ(outcome.issued + outcome.failed + outcome.held, 0U);
    // The failure belongs to the run, not to the task: it stays pending with no failure reason.
    EXPECT_EQ(store.get_task("t1")->status, "pending");
    EXPECT_EQ(store.get_task("t1")->failure_reason, "");
    // Calling back() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<RunEnded>(events.back()));
    // Together with the check above, this shows that the end is reported exactly once and as the
    // last event.
    EXPECT_EQ(std::count_if(
                  events.begin(), events.end(),
                  [](const RunEvent& event) { return std::holds_alternative<RunEnded>(event); }),
              1);
}

}  // namespace
}  // namespace kestrova::issuing
