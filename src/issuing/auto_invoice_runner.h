#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "issuing/issued_invoice_record.h"
#include "issuing/run_events.h"
#include "model/email_config.h"
#include "model/invoice_task.h"
#include "store/client_store.h"
#include "taxsite/browser_manager.h"
#include "taxsite/flow_driver.h"

namespace kestrova::issuing {

// What a held task shows (the list's reason, the editor, the run log): its last attempt submitted
// the form, so the invoice may exist on the tax site.
inline constexpr const char* TASK_HELD_TEXT = "上次开票已提交，可能已开具，请在税局核实";

// The line a run ends with when the tax site's login ran out, and the run's notice.
inline constexpr const char* LOGIN_EXPIRED_RUN_LINE =
    "税局登录已失效，已停止本次自动开票，剩余任务保持等待开票";

// The line and notice of a run that ended because the tax browser (or its tab) was closed.
inline constexpr const char* BROWSER_CLOSED_RUN_MESSAGE =
    "税局浏览器已关闭，自动开票已停止；未开具的任务保持等待";
// The reason a task shows when the browser went away during its attempt.
inline constexpr const char* BROWSER_CLOSED_REASON = "税局浏览器已关闭";

struct AutoInvoiceRunnerOptions {
    // The run's log lines, task changes, progress and end (from the run's thread).
    RunEvents events;
    // Empty: every invoice subject.
    std::string subject_filter_id;
    // The flow's pace (1 for merchants) and the data directory for failure records; the runner
    // sets before_submit itself.
    taxsite::TaxSiteFlowOptions flow;
    // After an issued invoice's delivery was recorded (from the run's thread): the delivery
    // sender may go.
    std::function<void()> delivery_recorded;
};

// Works through the pending tasks of one run, one after the other, in the merchant's tax-site tab:
// checks each task, marks it running, drives the flow, and records the outcome together with the
// delivery of the PDF to the buyer, which the sync engine's delivery sender then sends. A task
// whose invoice may have been issued is held, never tried again by itself. One runner serves one
// run.
class AutoInvoiceRunner {
  public:
    AutoInvoiceRunner(std::shared_ptr<taxsite::BrowserManager> browser, store::ClientStore store,
                      model::EmailConfig email_config, std::filesystem::path pdf_dir,
                      AutoInvoiceRunnerOptions options = {});

    RunOutcome run_all_pending(bool require_bank_check = true);

    // Any thread; takes effect between steps (and never between the submission and the PDF).
    void stop() { stop_.request_stop(); }
    bool stop_requested() const { return stop_.stop_requested(); }

  private:
    enum class TaskEnd { done, login_expired, browser_closed };

    RunOutcome run_tasks(std::vector<model::InvoiceTask> tasks, bool require_bank_check);
    TaskEnd process_task(model::InvoiceTask task);
    TaskEnd attempt(const model::InvoiceTask& task, const std::string& prefix);
    bool browser_closed();
    void put_back(const std::string& task_id, const std::string& reason);
    void put_back_stopped(const std::string& task_id);
    void notify(const std::string& task_id);
    void log(const std::string& line) const;
    RunOutcome end(RunEndReason reason, std::string message = {});

    std::shared_ptr<taxsite::BrowserManager> browser_;
    store::ClientStore store_;
    std::filesystem::path pdf_dir_;
    AutoInvoiceRunnerOptions options_;
    IssuedInvoiceRecord issued_;
    std::stop_source stop_;
    // What this run did so far.
    RunOutcome counts_;
};

}  // namespace kestrova::issuing
