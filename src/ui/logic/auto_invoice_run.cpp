#include "ui/logic/auto_invoice_run.h"

#include <fmt/format.h>

#include "core/data_dir_layout.h"
#include "core/text.h"
#include "ui/logic/official_mail.h"

namespace kestrova::ui {

namespace {

constexpr const char* QUOTA_TITLE = "官方邮件代发额度不足";

// False when the run must end here.
bool check_official_quota(const RunRequest& request, RunPorts& ports) {
    const store::ClientStore& store = request.browser_setup.store;
    std::size_t needed = 0;
    for (const model::InvoiceTask& task : store.list_pending_tasks(request.subject_id)) {
        if (!core::trim(task.buyer_email).empty()) ++needed;
    }
    if (needed == 0) {
        ports.log("本轮待开票任务没有收件邮箱，无需预占官方邮件代发额度");
        return true;
    }
    try {
        const model::OfficialEmailQuota quota = request.browser_setup.api.official_email_quota();
        store.save_official_email_quota(quota);
        const std::int64_t remaining = quota.remaining_count.value_or(0);
        if (remaining < static_cast<std::int64_t>(needed)) {
            const std::string message = fmt::format(
                "官方邮件代发剩余 {} 封，本次需要 {} 封，请联系客服充值", remaining, needed);
            ports.log("官方邮件代发额度检查失败: " + message);
            ports.warn(QUOTA_TITLE, message);
            return false;
        }
        ports.log(fmt::format("官方邮件代发额度检查通过，本轮需要 {} 封，当前剩余 {} 封", needed,
                              remaining));
        ports.refresh_official_line();
        return true;
    } catch (const api::MerchantClientApiError& error) {
        ports.log(std::string("官方邮件代发额度检查失败: ") + error.what());
        ports.warn(QUOTA_TITLE, error.what());
        return false;
    }
}

// The open browser of the run, or nothing when the run ends here.
std::shared_ptr<taxsite::BrowserManager> ready_browser(const RunRequest& request, RunPorts& ports) {
    const RunLog log = [&ports](const std::string& line) { ports.log(line); };
    std::shared_ptr<taxsite::BrowserManager> browser = request.browser;
    if (!browser) {
        browser = build_browser_manager(request.browser_setup, request.subject_id, log);
        if (!browser) {
            ports.log("未设置税局网址，无法启动税局浏览器");
            ports.warn(TAX_ADDRESS_MISSING_TITLE, TAX_ADDRESS_MISSING_TEXT);
            return nullptr;
        }
        ports.keep_browser(browser);
    }
    ports.log("正在连接或启动税局浏览器...");
    const BrowserOpenAttempt attempt = open_tax_browser(*browser, ports, log);
    if (attempt.outcome == BrowserOpenAttempt::Outcome::declined) return nullptr;
    if (attempt.outcome == BrowserOpenAttempt::Outcome::failed) {
        ports.log("连接或启动税局浏览器失败: " + attempt.error);
        ports.warn(BROWSER_NOT_CONNECTED_TITLE, attempt.error);
        return nullptr;
    }
    ports.browser_is_open(browser_opened(*browser, request.browser_setup.browser_choice));
    return browser;
}

}  // namespace

bool email_configured(const model::EmailConfig& config) {
    return config.is_official() || !core::trim(config.email_smtp_server).empty();
}

void RunnerSlot::hold(std::shared_ptr<taxsite::AutoInvoiceRunner> runner) {
    const std::lock_guard lock(mutex_);
    runner_ = std::move(runner);
}

void RunnerSlot::drop() {
    const std::lock_guard lock(mutex_);
    runner_.reset();
}

bool RunnerSlot::stop() {
    const std::lock_guard lock(mutex_);
    if (!runner_) return false;
    runner_->stop();
    return true;
}

void run_auto_invoice(const RunRequest& request, const std::shared_ptr<RunPorts>& ports,
                      RunnerSlot& slot) {
    const bool official = request.email_config.is_official();
    if (official && !check_official_quota(request, *ports)) return;
    const std::shared_ptr<taxsite::BrowserManager> browser = ready_browser(request, *ports);
    if (!browser) return;

    const RunLog log = [ports](const std::string& line) { ports->log(line); };
    taxsite::AutoInvoiceRunnerOptions options = request.runner_options;
    options.log = log;
    options.task_updated = [ports](const std::string&) { ports->refresh_list(); };
    options.subject_filter_id = request.subject_id;
    if (official) {
        OfficialMailSetup setup{request.browser_setup.api, request.browser_setup.store, log,
                                request.trigger_official_upload,
                                [ports] { ports->refresh_official_line(); }};
        options.official_mail = [setup](const model::InvoiceTask& task,
                                        const std::string& pdf_path) {
            return queue_official_invoice_mail(setup, task, pdf_path);
        };
    }
    auto runner = std::make_shared<taxsite::AutoInvoiceRunner>(
        browser, request.browser_setup.store, request.email_config,
        core::invoice_pdf_dir_for_today(request.browser_setup.data_dir), std::move(options));
    taxsite::RunOutcome outcome;
    {
        // The stop button reaches the runner for exactly as long as it works.
        struct Held {
            RunnerSlot& slot;
            ~Held() { slot.drop(); }
        };
        slot.hold(runner);
        const Held held{slot};
        outcome = runner->run_all_pending(true);
    }
    if (request.trigger_result_sync) request.trigger_result_sync();
    if (!outcome.success) ports->warn("银行信息不完整", outcome.message);
    if (outcome.login_expired) {
        ports->warn(LOGIN_EXPIRED_TITLE, taxsite::TAX_SITE_LOGIN_EXPIRED_REASON);
    }
    if (outcome.browser_closed) {
        ports->browser_is_closed();
        ports->warn(BROWSER_CLOSED_TITLE, taxsite::BROWSER_CLOSED_RUN_MESSAGE);
    }
}

}  // namespace kestrova::ui
