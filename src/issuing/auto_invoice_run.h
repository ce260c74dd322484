#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "issuing/auto_invoice_runner.h"
#include "issuing/browser_opening.h"
#include "model/email_config.h"

// One auto-invoicing run of the tasks section, as its worker thread performs it: the official
// quota check, the browser, the runner and what follows it. The section's widgets answer through
// RunPorts.
namespace kestrova::issuing {

inline constexpr const char* MAIL_NOT_CONFIGURED_LINE = "邮箱未配置，开票成功后将跳过邮件发送";
inline constexpr const char* USER_STOP_LINE = "⚠ 用户手动停止，开票流程已终止";
inline constexpr const char* LOGIN_EXPIRED_TITLE = "税局登录已失效";
inline constexpr const char* BROWSER_CLOSED_TITLE = "税局浏览器已关闭";
inline constexpr const char* BROWSER_NOT_CONNECTED_TITLE = "无法连接税局浏览器";

// Whether the configuration can mail an invoice: the official mailbox or an SMTP server.
bool email_configured(const model::EmailConfig& config);

// How the run reaches the section. Every method may be called from the run's thread and from the
// runner's mail threads, also after the section has gone.
class RunPorts : public BrowserQuestions {
  public:
    virtual void log(const std::string& line) = 0;
    virtual void warn(const std::string& title, const std::string& text) = 0;
    virtual void refresh_list() = 0;
    virtual void refresh_official_line() = 0;
    // The manager this run had to build: from now on it is the section's current one.
    virtual void keep_browser(std::shared_ptr<taxsite::BrowserManager> manager) = 0;
    // The section's handling of the open browser (choice, fallback notice, status).
    virtual void browser_is_open(const BrowserOpened& opened) = 0;
    // The browser went away: the section shows it as not open.
    virtual void browser_is_closed() = 0;
};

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
    // Flow pace and data directory; the section's parts (log, refreshes, the delivery sender's
    // wake) are set by the run.
    AutoInvoiceRunnerOptions runner_options;
    std::function<void()> trigger_result_sync;
    // After each recorded delivery: the delivery sender goes at once.
    std::function<void()> wake_delivery_sender;
};

// The worker's whole run; returns when it is over (also after an early end).
void run_auto_invoice(const RunRequest& request, const std::shared_ptr<RunPorts>& ports,
                      RunnerSlot& slot);

}  // namespace kestrova::issuing
