// The run's progress line, its estimate and its end summary, on a clock the test moves.
#include "ui/logic/run_progress.h"

#include <gtest/gtest.h>

#include "store/client_store.h"
#include "support/temp_dir.h"

namespace kestrova::ui {
namespace {

using namespace std::chrono_literals;
using Clock = RunProgress::Clock;

TEST(RunProgressText, TheIndexAndAnEstimateFromTheDoneTasks) {
    const Clock::time_point start{};
    RunProgress progress(start);
    EXPECT_EQ(progress.text(), "");
    progress.task_started(1, 5, start);
    EXPECT_EQ(progress.text(), "正在开具第 1/5 张");  // nothing done yet: no estimate
    EXPECT_FALSE(progress.remaining());

    struct Case {
        std::size_t index;
        Clock::duration since_start;
        const char* text;
    };
    const Case cases[] = {
        // One done in 45 s: four left (this one included) at 45 s is 3 minutes.
        {2, 45s, "正在开具第 2/5 张（预计剩余 3 分钟）"},
        // Two done in 100 s: three left at 50 s is 150 s, rounded up to 3 minutes.
        {3, 100s, "正在开具第 3/5 张（预计剩余 3 分钟）"},
        // Four done in 40 s: the last at 10 s.
        {5, 40s, "正在开具第 5/5 张（预计剩余不到 1 分钟）"},
        // Four done in 241 s: 60.25 s left, which is more than a minute.
        {5, 241s, "正在开具第 5/5 张（预计剩余 2 分钟）"},
    };
    for (const Case& c : cases) {
        progress.task_started(c.index, 5, start + c.since_start);
        EXPECT_EQ(progress.text(), c.text);
    }
    EXPECT_EQ(progress.remaining(), 61s);
}

TEST(RunProgressText, TheSummaryAndTheTitleWhileMinimised) {
    EXPECT_EQ(run_summary_text(1, 1, 1), "本次开具 1 张，失败 1 张，待核实 1 张");
    EXPECT_EQ(run_summary_text(3, 0, 0), "本次开具 3 张，失败 0 张，待核实 0 张");
    EXPECT_FALSE(run_summary_needs_attention(0, 0));
    EXPECT_TRUE(run_summary_needs_attention(0, 1));
    EXPECT_TRUE(run_summary_needs_attention(2, 0));
    const std::string progress = "正在开具第 2/5 张（预计剩余 3 分钟）";
    EXPECT_EQ(run_window_title("开票助手", progress, true), progress);
    EXPECT_EQ(run_window_title("开票助手", progress, false), "开票助手");
    EXPECT_EQ(run_window_title("开票助手", "", true), "开票助手");
}

TEST(RunProgressTally, OneIssuedOneFailedOneHeldAndOneNotReachedFromTheStore) {
    test::TempDir dir;
    const store::ClientStore store(dir / "client.db");
    const char* const ids[] = {"t-ok", "t-fail", "t-held", "t-later"};
    for (const char* id : ids) {
        model::InvoiceTask task;
        task.task_id = id;
        task.status = "pending";
        task.buyer_name = std::string("购方") + id;
        task.total_amount = "10";
        // A reason from an earlier run does not make a task of this run failed.
        if (std::string(id) == "t-later") task.failure_reason = "上次失败";
        store.upsert_invoice_task(task);
    }
    std::vector<model::InvoiceTask> at_start;
    for (const char* id : ids) at_start.push_back(*store.get_task(id));
    const auto now = [&] {
        std::vector<std::optional<model::InvoiceTask>> tasks;
        for (const char* id : ids) tasks.push_back(store.get_task(id));
        return tasks;
    };
    EXPECT_EQ(run_tally(at_start, now()).done(), 0U);

    store.mark_task_running("t-ok");
    EXPECT_EQ(run_tally(at_start, now()).done(), 0U);  // running is not done
    store.mark_task_success("t-ok", "26342000002239653842", "/pdf/ok.pdf");
    store.mark_task_running("t-fail");
    store.mark_task_retry_pending("t-fail", "税局页面加载超时");
    store.mark_task_running("t-held");
    store.hold_task("t-held", "发票开具已提交，可能已开具", "");
    // A task the store no longer has is not done.
    std::vector<std::optional<model::InvoiceTask>> current = now();
    current.back().reset();
    EXPECT_EQ(run_tally(at_start, current).done(), 3U);
    const RunTally tally = run_tally(at_start, now());
    EXPECT_EQ(tally.total, 4U);
    EXPECT_EQ(tally.issued, 1U);
    EXPECT_EQ(tally.failed, 1U);
    EXPECT_EQ(tally.held, 1U);
    EXPECT_EQ(tally.done(), 3U);
    EXPECT_EQ(run_summary_text(tally.issued, tally.failed, tally.held),
              "本次开具 1 张，失败 1 张，待核实 1 张");
}

}  // namespace
}  // namespace kestrova::ui
