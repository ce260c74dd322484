#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cdp/tab.h"
#include "model/invoice_subject.h"
#include "model/invoice_task.h"
#include "model/product.h"
#include "taxsite/flow_driver.h"

// The dry run ("试开票"): the whole road of one invoice on the tax site up to the final check
// before "发票开具", which it never presses, so that a changed site shows before a batch does.
namespace kestrova::taxsite {

// The steps' names, as the report shows them; a goods line is "第 {n} 行明细".
inline constexpr const char* DRY_RUN_TASK_CHECK = "任务检查";
inline constexpr const char* DRY_RUN_IDENTITY = "身份检测及切换";
inline constexpr const char* DRY_RUN_HALL = "进入发票业务";
inline constexpr const char* DRY_RUN_FORM = "进入蓝字发票开具";
inline constexpr const char* DRY_RUN_TICKET_TYPE = "选择票类";
inline constexpr const char* DRY_RUN_BANK_PROMPT = "银行账号提示";
inline constexpr const char* DRY_RUN_BUYER = "填写购买方信息";
inline constexpr const char* DRY_RUN_REMARK = "填写备注";
inline constexpr const char* DRY_RUN_CHECK = "开票前校验";
inline constexpr const char* DRY_RUN_CLEAR = "离开并清空开票页面";
std::string dry_run_line_step(std::size_t row);  // row from 1

// The task id of a sample task, for its failure record.
inline constexpr const char* DRY_RUN_TASK_ID = "dry-run";

struct DryRunStep {
    std::string name;
    bool passed = false;
    double seconds = 0.0;  // on the pace's clock
    std::string detail;    // what went wrong; empty when it passed
};

struct DryRunReport {
    // In the order they ran; the road stops at the first failure (the form is still left).
    std::vector<DryRunStep> steps;
    std::vector<std::string> lines;  // the run log, bank accounts masked
    std::optional<std::filesystem::path> failure_record;

    // Every step passed.
    bool passed() const;
    // The first step that failed, or nothing.
    const DryRunStep* failed_step() const;
};

// A task for the dry run from the invoice subject and the product: one line of the product at its
// default price (1 when it has none), quantity 1, for a sample buyer.
model::InvoiceTask dry_run_sample_task(const model::InvoiceSubject& subject,
                                       const model::Product& product);

// Runs the road for the task in the merchant's tab: the task's own checks, the workbench and the
// identity, the hall, the form (of the right seller), the ticket type, the bank prompt, the buyer,
// every line, the remark when the task has one, and the final check; then leaves the form for the
// hall, which drops what was typed. Never submits, never changes the task. Every line goes to
// log_callback; a failed step leaves a failure record when options.data_dir is set. Throws
// TaxSiteStopped at a stop.
DryRunReport run_dry_run(const std::shared_ptr<cdp::Tab>& page, const model::InvoiceTask& task,
                         const LineSink& log_callback, std::stop_token stop,
                         const TaxSiteFlowOptions& options = {});

}  // namespace kestrova::taxsite
