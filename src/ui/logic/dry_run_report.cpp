#include "ui/logic/dry_run_report.h"

#include <fmt/format.h>

#include "core/paths.h"
#include "core/text.h"

namespace kestrova::ui {

namespace {

std::string seconds_text(double seconds) { return fmt::format("{:.1f} 秒", seconds); }

double total_seconds(const taxsite::DryRunReport& report) {
    double total = 0.0;
    for (const taxsite::DryRunStep& step : report.steps) total += step.seconds;
    return total;
}

std::string failure_detail(const taxsite::DryRunReport& report, const taxsite::DryRunStep& step) {
    std::string detail =
        "未通过原因：" + (step.detail.empty() ? std::string("未完成") : step.detail);
    if (report.failure_record) {
        detail += "；失败记录：" + core::path_to_utf8(*report.failure_record);
    }
    return detail;
}

}  // namespace

std::vector<DryRunReportRow> dry_run_report_rows(const taxsite::DryRunReport& report) {
    std::vector<DryRunReportRow> rows;
    rows.reserve(report.steps.size());
    for (const taxsite::DryRunStep& step : report.steps) {
        rows.push_back({step.name, seconds_text(step.seconds),
                        step.passed ? DRY_RUN_PASSED : DRY_RUN_FAILED,
                        step.passed ? std::string() : failure_detail(report, step), step.passed});
    }
    return rows;
}

std::string dry_run_report_summary(const taxsite::DryRunReport& report) {
    if (const taxsite::DryRunStep* failed = report.failed_step()) {
        return "试开票未通过：在「" + failed->name + "」一步失败，未点击'发票开具'";
    }
    if (report.steps.empty()) return "试开票未进行";
    return fmt::format("试开票通过：共 {} 步，用时 {}，未点击'发票开具'", report.steps.size(),
                       seconds_text(total_seconds(report)));
}

std::string dry_run_report_text(const taxsite::DryRunReport& report,
                                const std::string& task_label) {
    std::string text = DRY_RUN_DIALOG_TITLE;
    text += "\n" + task_label + "\n" + dry_run_report_summary(report) + "\n";
    for (const DryRunReportRow& row : dry_run_report_rows(report)) {
        text += fmt::format("{} | {} | {}", row.step, row.time, row.result);
        if (!row.detail.empty()) text += " | " + row.detail;
        text += "\n";
    }
    return text;
}

std::string dry_run_task_label(const std::string& buyer_name) {
    return buyer_name.empty() ? std::string("试开票任务：默认开票主体和默认商品的示例任务")
                              : "试开票任务：" + buyer_name;
}

bool dry_run_offer_due(const std::string& seen_version, const std::string& running_version) {
    const std::string seen = core::trim(seen_version);
    return !seen.empty() && seen != core::trim(running_version);
}

}  // namespace kestrova::ui
