#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "issuing/auto_invoice_runner.h"
#include "issuing/browser_opening.h"
#include "issuing/run_notice.h"
#include "model/email_config.h"

// One auto-invoicing run of the tasks section, as its worker thread performs it: the official
// quota check, the browser, the runner and what follows it. The section sees the run through its
// events and answers the browser's questions.
namespace kestrova::issuing {

inline constexpr const char* MAIL_NOT_CONFIGURED_LINE = "邮箱未配置，开票成功后将跳过邮件发送";
inline constexpr const char* USER_STOP_LINE = "⚠ 用户手动停止，开票流程已终止";

// Whether the configuration can mail an invoice: the official mailbox or an SMTP server.
bool email_configured(const model::EmailConfig& config);

// The stop of the run's runner or look-up, for the stop button on the UI thread: present only
// while one works.
class RunnerSlot {
  public:
    void hold(std::function<void()> stop);
    void drop();
    // Stops the runner; false when there is none (the run is still checking the quota or opening
    // the browser, or it is over).
    bool stop();

  private:
    std::mutex mutex_;
    std::function<void()> stop_;
};

struct RunRequest {
    BrowserSetup browser_setup;
    // The section's current manager, or nothing (then one is built).
    std::shared_ptr<taxsite::BrowserManager> browser;
    std::string subject_id;
    model::EmailConfig email_config;
    // Flow pace and data directory; the events, the subject and the delivery sender's wake are
    // set by the run.
    AutoInvoiceRunnerOptions runner_options;
    std::function<void()> trigger_result_sync;
    // After each recorded delivery: the delivery sender goes at once.
    std::function<void()> wake_delivery_sender;
    // The held tasks of the subject are looked up on the site before the pending ones are issued.
    bool check_held_first = false;
};

// Which held tasks a look-up settles: the given ones (every held task of the subject when none
// is), or one task with the merchant's pick among its candidates.
struct HeldCheckScope {
    std::vector<std::string> task_ids;
    std::string chosen_number;
};

// The worker's whole run; returns when it is over (also after an early end), having sent RunEnded
// once.
void run_auto_invoice(const RunRequest& request, BrowserQuestions& questions,
                      const RunEvents& events, RunnerSlot& slot);

// The worker's look-up of held tasks on the site ("核实开票结果"), with the browser opened as for a
// run; sends RunEnded once. Nothing is issued.
void run_held_task_check(const RunRequest& request, const HeldCheckScope& scope,
                         BrowserQuestions& questions, const RunEvents& events, RunnerSlot& slot);

}  // namespace kestrova::issuing
