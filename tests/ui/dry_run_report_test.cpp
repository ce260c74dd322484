// The dry run's report texts and the offer after a client update.
#include "ui/logic/dry_run_report.h"

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

taxsite::DryRunReport report_of(std::vector<taxsite::DryRunStep> steps,
                                std::optional<std::filesystem::path> record = std::nullopt) {
    taxsite::DryRunReport report;
    report.steps = std::move(steps);
    report.failure_record = std::move(record);
    return report;
}

TEST(DryRunReportTexts, RowsNameEveryStepWithItsTimeAndOnlyTheFailureExplained) {
    const auto report =
        report_of({{taxsite::DRY_RUN_IDENTITY, true, 1.24, ""},
                   {taxsite::DRY_RUN_HALL, true, 0.06, ""},
                   {taxsite::dry_run_line_step(2), false, 12.0, "未找到'增行'按钮"}},
                  std::filesystem::path("/data/failures/dry-run-20270103"));
    const auto rows = dry_run_report_rows(report);
    const struct {
        const char* step;
        const char* time;
        const char* result;
        const char* detail;
    } expected[] = {
        {"身份检测及切换", "1.2 秒", "通过", ""},
        {"进入发票业务", "0.1 秒", "通过", ""},
        {"第 2 行明细", "12.0 秒", "未通过",
         "未通过原因：未找到'增行'按钮；失败记录：/data/failures/dry-run-20270103"},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].step, expected[i].step);
        EXPECT_EQ(rows[i].time, expected[i].time);
        EXPECT_EQ(rows[i].result, expected[i].result);
        EXPECT_EQ(rows[i].detail, expected[i].detail);
        EXPECT_EQ(rows[i].passed, rows[i].result == std::string(DRY_RUN_PASSED));
    }
}

TEST(DryRunReportTexts, TheSummarySaysPassedOrNamesTheFailingStep) {
    const struct {
        const char* what;
        taxsite::DryRunReport report;
        const char* summary;
    } cases[] = {
        {"passed",
         report_of(
             {{taxsite::DRY_RUN_IDENTITY, true, 1.0, ""}, {taxsite::DRY_RUN_CHECK, true, 2.2, ""}}),
         "试开票通过：共 2 步，用时 3.2 秒，未点击'发票开具'"},
        {"failed without a record",
         report_of({{taxsite::DRY_RUN_IDENTITY, true, 1.0, ""},
                    {taxsite::DRY_RUN_FORM, false, 3.0, "未找到蓝字发票开具"}}),
         "试开票未通过：在「进入蓝字发票开具」一步失败，未点击'发票开具'"},
        {"nothing ran", report_of({}), "试开票未进行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dry_run_report_summary(c.report), c.summary);
    }
    // A failing step without a reason still says it failed, and without a record names none.
    const auto rows =
        dry_run_report_rows(report_of({{taxsite::DRY_RUN_BANK_PROMPT, false, 0.5, ""}}));
    EXPECT_EQ(rows.at(0).detail, "未通过原因：未完成");
}

TEST(DryRunReportTexts, TheCopiedTextHoldsTheTaskTheSummaryAndEachStep) {
    const auto report = report_of({{taxsite::DRY_RUN_HALL, true, 0.4, ""},
                                   {taxsite::DRY_RUN_CHECK, false, 10.0, "合计金额不一致"}},
                                  std::filesystem::path("/data/failures/x"));
    EXPECT_EQ(
        dry_run_report_text(report, dry_run_task_label("上海明远贸易有限公司")),
        "试开票报告\n"
        "试开票任务：上海明远贸易有限公司\n"
        "试开票未通过：在「开票前校验」一步失败，未点击'发票开具'\n"
        "进入发票业务 | 0.4 秒 | 通过\n"
        "开票前校验 | 10.0 秒 | 未通过 | 未通过原因：合计金额不一致；失败记录：/data/failures/x\n");
    EXPECT_EQ(dry_run_task_label(""), "试开票任务：默认开票主体和默认商品的示例任务");
}

TEST(DryRunUpdateOffer, OnlyTheFirstStartOfAVersionAfterAnotherOne) {
    const struct {
        const char* seen;
        const char* running;
        bool due;
    } cases[] = {
        {"", "2.4.0", false},         // a fresh install: nothing was updated
        {"2.3.9", "2.4.0", true},     // the first start after the update
        {"2.4.0", "2.4.0", false},    // a later start of the same version
        {" 2.4.0 ", "2.4.0", false},  // the stored text is compared trimmed
        {"2.4.1", "2.4.0", true},     // a version put back is a change too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.seen) + " -> " + c.running);
        EXPECT_EQ(dry_run_offer_due(c.seen, c.running), c.due);
    }
}

}  // namespace
}  // namespace kestrova::ui
