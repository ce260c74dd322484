#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <variant>

#include "issuing/browser_opening.h"
#include "issuing/run_events.h"
#include "model/invoice_task.h"
#include "store/client_store.h"
#include "taxsite/flow_driver.h"

// A dry run ("试开票") from the tasks section: the chosen task, or a sample task of the default
// subject and product, on the road of the merchant's tax-site tab up to the final check. The
// browser opens as for a run; the report ends the run's event stream.
namespace kestrova::issuing {

inline constexpr const char* DRY_RUN_NO_SUBJECT =
    "试开票需要默认开票主体，请先在「设置」中选择默认开票主体";
inline constexpr const char* DRY_RUN_NO_PRODUCT =
    "试开票需要默认商品，请先在「设置」中为该开票主体的二维码选择默认商品";
inline constexpr const char* DRY_RUN_NO_TASK = "所选任务已不存在，请刷新任务列表后重试";
inline constexpr const char* DRY_RUN_STOPPED = "试开票已停止";

struct DryRunRequest {
    BrowserSetup browser_setup;
    // The section's current manager, or nothing (then one is built).
    std::shared_ptr<taxsite::BrowserManager> browser;
    // The section's subject filter (empty for all): the sample's subject when one is chosen.
    std::string subject_id;
    // The chosen task; empty for the sample task.
    std::string task_id;
    // Pace and data directory (for the failure record).
    taxsite::TaxSiteFlowOptions flow;
};

// The task to try, or why there is none: the chosen task as the store has it; else the sample of
// the filter's subject (or, with no filter, the default subject) and the default product of that
// subject's first QR code that names one.
std::variant<model::InvoiceTask, std::string> dry_run_task(const store::ClientStore& store,
                                                           const std::string& subject_id,
                                                           const std::string& task_id);

// The worker's whole dry run; returns when it is over, having sent DryRunEnded once. Touches no
// task's state and never submits an invoice.
void run_dry_run_session(const DryRunRequest& request, BrowserQuestions& questions,
                         const RunEvents& events, std::stop_token stop = {});

}  // namespace kestrova::issuing
