#include "issuing/held_task_check.h"

#include <chrono>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "store/iso_time.h"
#include "store/store_values.h"
#include "taxsite/invoice_query.h"
#include "taxsite/site_reconciliation.h"

namespace kestrova::issuing {

namespace {

std::optional<core::TimePoint> time_of(const std::string& iso) {
    const std::optional<store::IsoTime> parsed = store::parse_iso_time(iso);
    if (!parsed) return std::nullopt;
    return std::chrono::time_point_cast<core::TimePoint::duration>(*parsed);
}

std::string prefix_of(const model::InvoiceTask& task) { return "[" + task.buyer_name + "] "; }

}  // namespace

core::TimePoint hold_window_start(const model::InvoiceTask& task, core::TimePoint now) {
    std::optional<core::TimePoint> start = time_of(task.issue_hold_pressed_at);
    if (!start) start = time_of(task.created_at);
    // The site compares whole seconds: the second of the press is inside.
    return std::chrono::floor<std::chrono::seconds>(start.value_or(now - std::chrono::days(7)));
}

HeldTaskCheck::HeldTaskCheck(std::shared_ptr<taxsite::BrowserManager> browser,
                             store::ClientStore store, model::EmailConfig email_config,
                             std::filesystem::path pdf_dir, AutoInvoiceRunnerOptions options)
    : browser_(std::move(browser)),
      store_(std::move(store)),
      pdf_dir_(std::move(pdf_dir)),
      options_(std::move(options)),
      issued_(store_, std::move(email_config), options_.events, options_.delivery_recorded) {
    prepare_pdf_dir(pdf_dir_);
}

RunOutcome HeldTaskCheck::check_held_tasks(const std::vector<std::string>& task_ids) {
    std::vector<model::InvoiceTask> held;
    if (task_ids.empty()) {
        for (model::InvoiceTask& task : store_.list_waiting_tasks(options_.subject_filter_id)) {
            if (task.held()) held.push_back(std::move(task));
        }
    } else {
        for (const std::string& id : task_ids) {
            std::optional<model::InvoiceTask> task = store_.get_task(id);
            if (task && task->held()) held.push_back(std::move(*task));
        }
    }
    return check(std::move(held), {});
}

RunOutcome HeldTaskCheck::settle_with_pick(const std::string& task_id,
                                           const std::string& invoice_number) {
    std::vector<model::InvoiceTask> held;
    if (std::optional<model::InvoiceTask> task = store_.get_task(task_id); task && task->held()) {
        held.push_back(std::move(*task));
    }
    return check(std::move(held), invoice_number);
}

RunOutcome HeldTaskCheck::check(std::vector<model::InvoiceTask> tasks,
                                const std::string& chosen_number) {
    counts_ = {};
    if (tasks.empty()) {
        log("没有待核实的任务");
        return end(RunEndReason::nothing_to_do, "没有待核实的任务");
    }
    if (!browser_ || !browser_->page()) {
        log("没有可用的税局浏览器页面，无法核实开票结果");
        return end(RunEndReason::failed_to_start, "浏览器未就绪");
    }
    const std::size_t total = tasks.size();
    log(fmt::format("共 {} 个待核实任务，开始在税局查询...", total));
    std::size_t processed = 0;
    for (const model::InvoiceTask& task : tasks) {
        if (stop_.stop_requested()) break;
        if (browser_closed()) {
            log(BROWSER_CLOSED_RUN_MESSAGE);
            return end(RunEndReason::browser_closed, BROWSER_CLOSED_RUN_MESSAGE);
        }
        if (options_.events) options_.events(RunProgress{processed + 1, total, task.buyer_name});
        const TaskEnd task_end = check_one(task, chosen_number);
        if (task_end == TaskEnd::stopped) break;
        ++processed;
        if (task_end == TaskEnd::browser_closed) {
            log(BROWSER_CLOSED_RUN_MESSAGE);
            return end(RunEndReason::browser_closed, BROWSER_CLOSED_RUN_MESSAGE);
        }
        if (task_end == TaskEnd::login_expired) {
            log("税局登录已失效，已停止核实，剩余任务保持待核实");
            return end(RunEndReason::login_expired, taxsite::TAX_SITE_LOGIN_EXPIRED_REASON);
        }
    }
    if (stop_.stop_requested()) {
        log(fmt::format("用户手动停止，已核实 {}/{} 个任务", processed, total));
        return end(RunEndReason::stopped_by_merchant);
    }
    log(fmt::format("核实开票结果完成，共核实 {} 个任务", processed));
    return end(RunEndReason::completed);
}

HeldTaskCheck::TaskEnd HeldTaskCheck::check_one(const model::InvoiceTask& task,
                                                const std::string& chosen_number) {
    const std::string prefix = prefix_of(task);
    log(prefix + "开始在税局核实开票结果...");
    const taxsite::InvoiceClaimedBy claimed_by = [this, &task](const std::string& number) {
        std::string claimed;
        for (const std::string& id : store_.tasks_with_invoice_number(number)) {
            // Another task's claim counts over the task's own.
            if (claimed.empty() || id != task.task_id) claimed = id;
        }
        return claimed;
    };
    taxsite::SiteReconciliation found;
    try {
        found = taxsite::reconcile_held_task(
            browser_->page(), task, hold_window_start(task, std::chrono::system_clock::now()),
            claimed_by, pdf_dir_, [this](const std::string& line) { log(line); }, stop_.get_token(),
            options_.flow, chosen_number);
    } catch (const taxsite::TaxSiteStopped&) {
        log(prefix + "已停止");
        return TaskEnd::stopped;
    } catch (const taxsite::TaxSiteLoginExpired&) {
        return TaskEnd::login_expired;
    } catch (const std::exception& error) {
        // The task stays as it is: held, its last finding unchanged.
        ++counts_.failed;
        if (browser_closed()) {
            spdlog::warn("{}look-up ended with the tax browser gone: {}", prefix, error.what());
            log(prefix + "核实失败: " + BROWSER_CLOSED_REASON);
            return TaskEnd::browser_closed;
        }
        log(prefix + "核实失败: " + store::cut_error_text(error.what()));
        return TaskEnd::done;
    }
    const taxsite::ReconciliationDecision& decision = found.decision;
    if (decision.verdict == taxsite::ReconciliationVerdict::Complete) {
        const std::string pdf = found.pdf ? core::path_to_utf8(*found.pdf) : std::string();
        // The site's lines already say it was found, with the number.
        issued_.record(task, decision.invoice_number, pdf, {});
        ++counts_.issued;
        return TaskEnd::done;
    }
    // Still held, the finding as its reason: never released without the merchant.
    store_.hold_task(task.task_id, decision.message, task.issue_hold_invoice_number);
    ++counts_.held;
    if (options_.events) options_.events(TaskChanged{task.task_id});
    if (decision.verdict == taxsite::ReconciliationVerdict::ChooseCandidate) {
        for (const taxsite::ReconciliationCandidate& row : decision.candidates) {
            log(fmt::format("{}候选发票 {}（{}，{} 元）{}", prefix, row.invoice_number,
                            row.issued_at, row.total_amount,
                            row.claimed_by_task.empty() || row.claimed_by_task == task.task_id
                                ? ""
                                : "，已由其他任务登记"));
        }
        if (options_.events) {
            options_.events(HeldTaskCandidates{task.task_id, task.buyer_name, decision.candidates});
        }
    }
    return TaskEnd::done;
}

bool HeldTaskCheck::browser_closed() {
    if (!browser_ || !browser_->page() || browser_->tab_connected()) return false;
    browser_->close();
    return true;
}

void HeldTaskCheck::log(const std::string& line) const {
    if (options_.events) options_.events(RunLogLine{line});
}

RunOutcome HeldTaskCheck::end(RunEndReason reason, std::string message) const {
    RunOutcome outcome = counts_;
    outcome.reason = reason;
    outcome.message = std::move(message);
    return outcome;
}

}  // namespace kestrova::issuing
