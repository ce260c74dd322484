#include "issuing/auto_invoice_runner.h"

#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "core/text.h"
#include "store/store_values.h"
#include "taxsite/task_checks.h"

namespace kestrova::issuing {

namespace {

constexpr const char* BROWSER_NOT_OPEN = "浏览器未打开";

std::string prefix_of(const model::InvoiceTask& task) { return "[" + task.buyer_name + "] "; }

}  // namespace

AutoInvoiceRunner::AutoInvoiceRunner(std::shared_ptr<taxsite::BrowserManager> browser,
                                     store::ClientStore store, model::EmailConfig email_config,
                                     std::filesystem::path pdf_dir,
                                     AutoInvoiceRunnerOptions options)
    : browser_(std::move(browser)),
      store_(std::move(store)),
      email_config_(std::move(email_config)),
      pdf_dir_(std::move(pdf_dir)),
      options_(std::move(options)) {
    std::error_code error;
    std::filesystem::create_directories(pdf_dir_, error);
    if (error) {
        // The download step reports the folder itself when it cannot write there.
        spdlog::warn("invoice PDF folder {} not created: {}", core::path_to_utf8(pdf_dir_),
                     error.message());
    }
}

RunOutcome AutoInvoiceRunner::run_all_pending(bool require_bank_check) {
    // Read once: the run works on this list whatever arrives meanwhile.
    std::vector<model::InvoiceTask> tasks = store_.list_pending_tasks(options_.subject_filter_id);
    if (tasks.empty()) {
        log("没有待开票任务");
        return {true, "没有待开票任务"};
    }
    if (!browser_ || !browser_->page()) {
        log("没有可用的税局浏览器页面，已停止本次自动开票");
        return {true, "浏览器未就绪"};
    }
    const taxsite::SubjectByName subject_by_name = [this](const std::string& name) {
        return store_.get_subject_by_name(name);
    };
    if (require_bank_check) {
        std::string missing = taxsite::check_run_bank_details(tasks, subject_by_name);
        if (!missing.empty()) return {false, std::move(missing)};
    }
    const std::size_t total = tasks.size();
    log(fmt::format("共 {} 个待开票任务，开始处理...", total));
    std::size_t processed = 0;
    const auto browser_gone = [this]() -> RunOutcome {
        log(BROWSER_CLOSED_RUN_MESSAGE);
        return {true, BROWSER_CLOSED_RUN_MESSAGE, false, true};
    };
    for (model::InvoiceTask& task : tasks) {
        if (stop_requested()) {
            log(fmt::format("用户手动停止，已处理 {}/{} 个任务", processed, total));
            return {};
        }
        // A task is only started in a browser that is still there.
        if (browser_closed()) return browser_gone();
        taxsite::fill_task_bank_fields(task, subject_by_name);
        const TaskEnd end = process_task(std::move(task));
        ++processed;
        if (end == TaskEnd::browser_closed) return browser_gone();
        if (end == TaskEnd::login_expired) {
            log(fmt::format("{}（已处理 {}/{} 个任务）", LOGIN_EXPIRED_RUN_LINE, processed, total));
            return {true, taxsite::TAX_SITE_LOGIN_EXPIRED_REASON, true};
        }
    }
    log(fmt::format("自动开票完成，共处理 {} 个任务", processed));
    return {};
}

AutoInvoiceRunner::TaskEnd AutoInvoiceRunner::process_task(model::InvoiceTask task) {
    const std::string prefix = prefix_of(task);
    log(prefix + "开始开票...");
    try {
        return attempt(task, prefix);
    } catch (const taxsite::InvoiceMayHaveBeenIssued& issued) {
        // The invoice may exist on the site: the task waits for the merchant, never for a retry.
        store_.hold_task(task.task_id, issued.what(), issued.invoice_number());
        notify(task.task_id);
        log(prefix + "已保留该任务，不会自动重新开票：" + TASK_HELD_TEXT);
        if (issued.login_expired()) return TaskEnd::login_expired;
        return browser_closed() ? TaskEnd::browser_closed : TaskEnd::done;
    } catch (const taxsite::TaxSiteLoginExpired& expired) {
        put_back(task.task_id, expired.what());
        return TaskEnd::login_expired;
    } catch (const std::exception& error) {
        const std::string reason = store::cut_error_text(error.what());
        if (core::contains(reason, taxsite::USER_STOP_REASON)) {
            put_back(task.task_id, taxsite::USER_STOP_REASON);
            log(prefix + "已停止");
        } else if (browser_closed()) {
            // The protocol's own text stays in the log file; the merchant reads what happened.
            spdlog::warn("{}attempt ended with the tax browser gone: {}", prefix, reason);
            put_back(task.task_id, BROWSER_CLOSED_REASON);
            log(prefix + "开票失败: " + BROWSER_CLOSED_REASON);
            return TaskEnd::browser_closed;
        } else {
            log(prefix + "开票失败: " + reason);
            put_back(task.task_id, reason);
        }
        return TaskEnd::done;
    }
}

AutoInvoiceRunner::TaskEnd AutoInvoiceRunner::attempt(const model::InvoiceTask& task,
                                                      const std::string& prefix) {
    const std::string& id = task.task_id;
    const std::shared_ptr<cdp::Tab> page = browser_ ? browser_->page() : nullptr;
    if (!page) {
        put_back(id, BROWSER_NOT_OPEN);
        log(prefix + "失败：浏览器未打开");
        return TaskEnd::done;
    }
    if (stop_requested()) {
        put_back(id, taxsite::USER_STOP_REASON);
        log(prefix + "跳过：用户手动停止");
        return TaskEnd::done;
    }
    if (const std::string amount_error = taxsite::task_refusal_reason(task);
        !amount_error.empty()) {
        put_back(id, amount_error);
        log(prefix + "跳过：" + amount_error);
        return TaskEnd::done;
    }
    // The list was read at the start: a task issued, held or taken meanwhile is left alone.
    if (!store_.mark_task_running(id)) {
        log(prefix + "跳过：任务已不在等待开票状态");
        return TaskEnd::done;
    }
    notify(id);

    taxsite::TaxSiteFlowOptions flow = options_.flow;
    // Written before the press: a client ended during the submission restarts with the task
    // held, not pending.
    flow.before_submit = [this, id] { store_.mark_task_submitting(id); };
    const taxsite::TaxSiteFlowResult result =
        taxsite::run_tax_site_flow(page, task, pdf_dir_, options_.log, stop_.get_token(), flow);

    // Also after a stop that came during the submission: the invoice exists and is recorded.
    // The delivery is written with the success mark: an invoice recorded as issued always has its
    // way to the buyer recorded too, whenever the client ends.
    const std::optional<model::NewDelivery> delivery = delivery_of(task, result.pdf_path);
    store_.mark_task_success(id, result.invoice_number, result.pdf_path, delivery);
    notify(id);
    log(prefix + "开票成功 #" + result.invoice_number);
    report_delivery(task, result.pdf_path, delivery.has_value());
    return TaskEnd::done;
}

bool AutoInvoiceRunner::browser_closed() {
    if (!browser_ || !browser_->page() || browser_->tab_connected()) return false;
    // The tab is gone for good: the section shows the browser as not open from here on.
    browser_->close();
    return true;
}

void AutoInvoiceRunner::put_back(const std::string& task_id, const std::string& reason) {
    store_.mark_task_retry_pending(task_id, reason);
    notify(task_id);
}

void AutoInvoiceRunner::notify(const std::string& task_id) {
    if (options_.task_updated) options_.task_updated(task_id);
}

void AutoInvoiceRunner::log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

std::optional<model::NewDelivery> AutoInvoiceRunner::delivery_of(
    const model::InvoiceTask& task, const std::string& pdf_path) const {
    const std::string recipient = core::trim(task.buyer_email);
    if (recipient.empty()) return std::nullopt;
    const bool official = email_config_.is_official();
    if (!official && email_config_.email_password.empty()) return std::nullopt;
    return model::NewDelivery{
        task.task_id, recipient,
        official ? model::DeliveryChannel::official : model::DeliveryChannel::own_mailbox,
        model::DeliveryPurpose::issue, pdf_path};
}

void AutoInvoiceRunner::report_delivery(const model::InvoiceTask& task, const std::string& pdf_path,
                                        bool recorded) {
    if (core::trim(task.buyer_email).empty()) {
        log(prefix_of(task) + "开票任务没有设置邮箱，发票PDF文件保存路径是 " + pdf_path);
        return;
    }
    if (!recorded) return;
    log(prefix_of(task) + "发票已加入邮件发送队列：" + core::trim(task.buyer_email));
    if (options_.delivery_recorded) options_.delivery_recorded();
}

}  // namespace kestrova::issuing
