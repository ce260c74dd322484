#include "issuing/auto_invoice_runner.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/clock.h"
#include "core/paths.h"
#include "core/text.h"
#include "issuing/bank_checks.h"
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
      pdf_dir_(std::move(pdf_dir)),
      options_(std::move(options)),
      issued_(store_, std::move(email_config), options_.events, options_.delivery_recorded) {
    prepare_pdf_dir(pdf_dir_);
}

RunOutcome AutoInvoiceRunner::run_all_pending(bool require_bank_check) {
    counts_ = {};
    // Read once: the run works on this list whatever arrives meanwhile.
    RunOutcome outcome =
        run_tasks(store_.list_pending_tasks(options_.subject_filter_id), require_bank_check);
    if (options_.events) options_.events(RunEnded{outcome});
    return outcome;
}

RunOutcome AutoInvoiceRunner::run_tasks(std::vector<model::InvoiceTask> tasks,
                                        bool require_bank_check) {
    if (tasks.empty()) {
        log("没有待开票任务");
        return end(RunEndReason::nothing_to_do, "没有待开票任务");
    }
    if (!browser_ || !browser_->page()) {
        log("没有可用的税局浏览器页面，已停止本次自动开票");
        return end(RunEndReason::failed_to_start, "浏览器未就绪");
    }
    const SubjectByName subject_by_name = [this](const std::string& name) {
        return store_.get_subject_by_name(name);
    };
    if (require_bank_check) {
        std::string missing = check_run_bank_details(tasks, subject_by_name);
        if (!missing.empty()) return end(RunEndReason::bank_check_refused, std::move(missing));
    }
    const std::size_t total = tasks.size();
    log(fmt::format("共 {} 个待开票任务，开始处理...", total));
    std::size_t processed = 0;
    const auto browser_gone = [this] {
        log(BROWSER_CLOSED_RUN_MESSAGE);
        return end(RunEndReason::browser_closed, BROWSER_CLOSED_RUN_MESSAGE);
    };
    for (model::InvoiceTask& task : tasks) {
        if (stop_requested()) {
            log(fmt::format("用户手动停止，已处理 {}/{} 个任务", processed, total));
            return end(RunEndReason::stopped_by_merchant);
        }
        // A task is only started in a browser that is still there.
        if (browser_closed()) return browser_gone();
        fill_task_bank_fields(task, subject_by_name);
        if (options_.events) options_.events(RunProgress{processed + 1, total, task.buyer_name});
        const TaskEnd task_end = process_task(std::move(task));
        ++processed;
        if (task_end == TaskEnd::browser_closed) return browser_gone();
        if (task_end == TaskEnd::login_expired) {
            log(fmt::format("{}（已处理 {}/{} 个任务）", LOGIN_EXPIRED_RUN_LINE, processed, total));
            return end(RunEndReason::login_expired, taxsite::TAX_SITE_LOGIN_EXPIRED_REASON);
        }
    }
    // A stop that came with the last task still ends the run as stopped.
    if (stop_requested()) {
        log(fmt::format("用户手动停止，已处理 {}/{} 个任务", processed, total));
        return end(RunEndReason::stopped_by_merchant);
    }
    log(fmt::format("自动开票完成，共处理 {} 个任务", processed));
    return end(RunEndReason::completed);
}

RunOutcome AutoInvoiceRunner::end(RunEndReason reason, std::string message) {
    RunOutcome outcome = counts_;
    outcome.reason = reason;
    outcome.message = std::move(message);
    return outcome;
}

AutoInvoiceRunner::TaskEnd AutoInvoiceRunner::process_task(model::InvoiceTask task) {
    const std::string prefix = prefix_of(task);
    log(prefix + "开始开票...");
    try {
        return attempt(task, prefix);
    } catch (const taxsite::InvoiceMayHaveBeenIssued& issued) {
        // The invoice may exist on the site: the task waits for the merchant, never for a retry.
        store_.hold_task(task.task_id, issued.what(), issued.invoice_number());
        ++counts_.held;
        notify(task.task_id);
        log(prefix + "已保留该任务，不会自动重新开票：" + TASK_HELD_TEXT);
        if (issued.login_expired()) return TaskEnd::login_expired;
        return browser_closed() ? TaskEnd::browser_closed : TaskEnd::done;
    } catch (const taxsite::TaxSiteStopped&) {
        put_back_stopped(task.task_id);
        log(prefix + "已停止");
        return TaskEnd::done;
    } catch (const taxsite::TaxSiteLoginExpired& expired) {
        put_back(task.task_id, expired.what());
        return TaskEnd::login_expired;
    } catch (const std::exception& error) {
        const std::string reason = store::cut_error_text(error.what());
        if (browser_closed()) {
            // The protocol's own text stays in the log file; the merchant reads what happened.
            spdlog::warn("{}attempt ended with the tax browser gone: {}", prefix, reason);
            put_back(task.task_id, BROWSER_CLOSED_REASON);
            log(prefix + "开票失败: " + BROWSER_CLOSED_REASON);
            return TaskEnd::browser_closed;
        }
        log(prefix + "开票失败: " + reason);
        put_back(task.task_id, reason);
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
        put_back_stopped(id);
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
    const taxsite::BrowserLog flow_log = [this](const std::string& line) { log(line); };
    const taxsite::TaxSiteFlowResult result =
        taxsite::run_tax_site_flow(page, task, pdf_dir_, flow_log, stop_.get_token(), flow);

    // Also after a stop that came during the submission: the invoice exists and is recorded.
    issued_.record(task, result.invoice_number, result.pdf_path,
                   prefix + "开票成功 #" + result.invoice_number);
    ++counts_.issued;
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
    ++counts_.failed;
    notify(task_id);
}

// Not a failure: the task waits for the next run with the stop as its reason.
void AutoInvoiceRunner::put_back_stopped(const std::string& task_id) {
    store_.mark_task_retry_pending(task_id, taxsite::USER_STOP_REASON);
    notify(task_id);
}

void AutoInvoiceRunner::notify(const std::string& task_id) {
    if (options_.events) options_.events(TaskChanged{task_id});
}

void AutoInvoiceRunner::log(const std::string& line) const {
    if (options_.events) options_.events(RunLogLine{line});
}

}  // namespace kestrova::issuing
