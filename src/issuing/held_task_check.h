#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "issuing/auto_invoice_runner.h"
#include "issuing/issued_invoice_record.h"
#include "issuing/run_events.h"
#include "model/email_config.h"
#include "model/invoice_task.h"
#include "store/client_store.h"
#include "taxsite/browser_manager.h"

// Settling held tasks on the tax site: each one is looked up in the site's invoice query from the
// press on, in the merchant's tab with the identity checked as for issuing. One unclaimed invoice
// completes the task like an issued one; anything else keeps it held, with the finding as its
// reason, until the merchant picks a candidate or releases it. Nothing here types into the invoice
// form or presses "发票开具".
namespace kestrova::issuing {

inline constexpr const char* HELD_TASK_CHECK_LABEL = "核实开票结果";
inline constexpr const char* HELD_TASK_REQUEUE_LABEL = "确认未开具，重新排队";

// The start of the hold's window: the press, else the task's creation, else a week back.
core::TimePoint hold_window_start(const model::InvoiceTask& task, core::TimePoint now);

// Checks held tasks one after the other, reporting through the options' events like a run (log
// lines, task changes, progress, candidates to pick from) but leaving RunEnded to the caller. One
// check serves one pass.
class HeldTaskCheck {
  public:
    HeldTaskCheck(std::shared_ptr<taxsite::BrowserManager> browser, store::ClientStore store,
                  model::EmailConfig email_config, std::filesystem::path pdf_dir,
                  AutoInvoiceRunnerOptions options = {});

    // The given tasks that are held, or every held task of the subject filter when none is given.
    RunOutcome check_held_tasks(const std::vector<std::string>& task_ids = {});
    // The merchant's pick for a held task: looked up again, it completes the task when the site
    // still lists that invoice for it and no other task carries it.
    RunOutcome settle_with_pick(const std::string& task_id, const std::string& invoice_number);

    // Any thread; takes effect between steps.
    void stop() { stop_.request_stop(); }

  private:
    enum class TaskEnd { done, stopped, login_expired, browser_closed };

    RunOutcome check(std::vector<model::InvoiceTask> tasks, const std::string& chosen_number);
    TaskEnd check_one(const model::InvoiceTask& task, const std::string& chosen_number);
    bool browser_closed();
    void log(const std::string& line) const;
    RunOutcome end(RunEndReason reason, std::string message = {}) const;

    std::shared_ptr<taxsite::BrowserManager> browser_;
    store::ClientStore store_;
    std::filesystem::path pdf_dir_;
    AutoInvoiceRunnerOptions options_;
    IssuedInvoiceRecord issued_;
    std::stop_source stop_;
    RunOutcome counts_;
};

}  // namespace kestrova::issuing
