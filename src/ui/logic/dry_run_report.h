#pragma once

#include <string>
#include <vector>

#include "taxsite/dry_run.h"

// The texts of the dry run ("试开票") as the tasks section shows them: the report dialog's rows,
// its summary, the text support copies, and the question offered after a client update.
namespace kestrova::ui {

inline constexpr const char* DRY_RUN_BUTTON = "试开票";
inline constexpr const char* DRY_RUN_TOOLTIP = "按开票流程走到'发票开具'之前的核对，不会开具发票";
inline constexpr const char* DRY_RUN_DIALOG_TITLE = "试开票报告";
inline constexpr const char* DRY_RUN_COPY_BUTTON = "复制报告";
inline constexpr const char* DRY_RUN_REFUSED_TITLE = "无法试开票";
inline constexpr const char* DRY_RUN_PASSED = "通过";
inline constexpr const char* DRY_RUN_FAILED = "未通过";
inline constexpr const char* DRY_RUN_UPDATE_QUESTION =
    "客户端已更新，是否试开票以确认开票流程正常？";
// The setting that remembers the version that was last started, for the offer after an update.
inline constexpr const char* DRY_RUN_SEEN_VERSION_KEY = "dry_run_seen_version";

// The dialog's columns, in order.
inline constexpr const char* DRY_RUN_COLUMNS[] = {"步骤", "用时", "结果", "说明"};

struct DryRunReportRow {
    std::string step;
    std::string time;    // "1.2 秒"
    std::string result;  // 通过 / 未通过
    // For the failing step: what went wrong and where the failure record is.
    std::string detail;
    bool passed = false;
};

std::vector<DryRunReportRow> dry_run_report_rows(const taxsite::DryRunReport& report);

// One line over the table: passed with the step count and the time, or the failing step by name.
std::string dry_run_report_summary(const taxsite::DryRunReport& report);

// The whole report as plain text for support: the task tried, the summary, one line per step and
// the failure record.
std::string dry_run_report_text(const taxsite::DryRunReport& report, const std::string& task_label);

// What the task list's selection makes the dry run try: the selected task, else the sample.
std::string dry_run_task_label(const std::string& buyer_name);

// Whether to offer a dry run on this start: only the first start of a version that follows another
// one (a fresh install has nothing to compare); the caller then stores the running version.
bool dry_run_offer_due(const std::string& seen_version, const std::string& running_version);

}  // namespace kestrova::ui
