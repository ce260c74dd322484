#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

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

// The run's runner, for the stop button on the UI thread: present only while run_all_pending
// works.
class RunnerSlot {
  public:
    void hold(std::shared_ptr<AutoInvoiceRunner> runner);
    void drop();
    // Stops the runner; false when there is none (the run is still checking the quota or opening
    // the browser, or it is over).
    bool stop();

  private:
    std::mutex mutex_;
    std::shared_ptr<AutoInvoiceRunner> runner_;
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
};

// The worker's whole run; returns when it is over (also after an early end), having sent RunEnded
// once.
void run_auto_invoice(const RunRequest& request, BrowserQuestions& questions,
                      const RunEvents& events, RunnerSlot& slot);

}  // namespace kestrova::issuing
