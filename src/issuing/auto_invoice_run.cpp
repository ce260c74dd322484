/*
 * Takes an auto-invoicing run, or a look-up of held tasks alone, from its first check to its end
 * on the calling thread. Each preparing step gives back either what the next one needs or a
 * RunOutcome, which is sent as RunEnded before the function returns. The runner and the look-up
 * are held in the RunnerSlot while they work, so a stop from another thread reaches whichever is
 * active. After a full run the runner itself sends RunEnded; the other ends are sent from here.
 * The result sync is triggered only once a look-up or the runner has worked, not after a refused
 * quota or a browser that did not open.
 */
#include "issuing/auto_invoice_run.h"

#include <optional>
#include <variant>

#include <fmt/format.h>

#include "core/data_dir_layout.h"
#include "core/text.h"
#include "issuing/held_task_check.h"

namespace kestrova::issuing {

namespace {

// Empty when the run may go on; else how it ends.
std::optional<RunOutcome> check_official_quota(const RunRequest& request, const RunEvents& events) {
    const auto log = [&events](const std::string& line) { events(RunLogLine{line}); };
    const store::ClientStore& store = request.browser_setup.store;
    std::size_t needed = 0;
    // Only tasks with a buyer address use up quota. Of three pending tasks, one with an address of
    // blanks, two are needed.
    for (const model::InvoiceTask& task : store.list_pending_tasks(request.subject_id)) {
        if (!core::trim(task.buyer_email).empty()) ++needed;
    }
    // Returns before the API call, so a run that mails nothing does not depend on the quota
    // service.
    if (needed == 0) {
        log("本轮待开票任务没有收件邮箱，无需预占官方邮件代发额度");
        return std::nullopt;
    }
    try {
        const model::OfficialEmailQuota quota = request.browser_setup.api.official_email_quota();
        // Saved before the comparison, so the store has the fresh figures even when the run is
        // refused.
        store.save_official_email_quota(quota);
        // A missing count is taken as 0, which refuses the run, since at least one mail is needed
        // at this point.
        const std::int64_t remaining = quota.remaining_count.value_or(0);
        // An exact match is enough: 3 remaining for 3 needed goes on, 2 remaining is refused. The
        // cast keeps the comparison signed; as an unsigned number, a negative remainder would look
        // huge and pass.
        if (remaining < static_cast<std::int64_t>(needed)) {
            std::string message = fmt::format(
                "官方邮件代发剩余 {} 封，本次需要 {} 封，请联系客服充值", remaining, needed);
            log("官方邮件代发额度检查失败: " + message);
            return RunOutcome{RunEndReason::quota_refused, std::move(message)};
        }
        log(fmt::format("官方邮件代发额度检查通过，本轮需要 {} 封，当前剩余 {} 封", needed,
                        remaining));
        events(OfficialMailChanged{});
        return std::nullopt;
    } catch (const api::MerchantClientApiError& error) {
        // When the quota cannot be read, the run is refused rather than started on an unknown
        // figure.
        log(std::string("官方邮件代发额度检查失败: ") + error.what());
        return RunOutcome{RunEndReason::quota_refused, error.what()};
    }
}

// The open browser of the run, or how the run ends here.
std::variant<std::shared_ptr<taxsite::BrowserManager>, RunOutcome> ready_browser(
    const RunRequest& request, BrowserQuestions& questions, const RunEvents& events) {
    const auto log = [&events](const std::string& line) { events(RunLogLine{line}); };
    log("正在连接或启动税局浏览器...");
    const TaxBrowserOpening opening = open_section_browser(request.browser_setup, request.browser,
                                                           request.subject_id, questions, events);
    switch (opening.outcome) {
        case TaxBrowserOpening::Outcome::opened:
            return opening.manager;
        case TaxBrowserOpening::Outcome::no_address:
            log("未设置税局网址，无法启动税局浏览器");
            return RunOutcome{RunEndReason::no_tax_address, {}};
        case TaxBrowserOpening::Outcome::failed:
            log("连接或启动税局浏览器失败: " + opening.error);
            return RunOutcome{RunEndReason::failed_to_start, opening.error};
        case TaxBrowserOpening::Outcome::declined:
            // Declined covers an unsupported browser, an old one the merchant chose not to try and
            // an unknown check result. confirm_browser_preflight has logged the reason in each
            // case, so the outcome below has an empty message.
            break;
    }
    return RunOutcome{RunEndReason::failed_to_start, {}};
}

// The runner's options for the request's run or look-up.
AutoInvoiceRunnerOptions options_of(const RunRequest& request, const RunEvents& events) {
    // A copy, because the request stays const and can serve both the look-up and the runner. The
    // events come as a separate argument since the two may get different ones.
    AutoInvoiceRunnerOptions options = request.runner_options;
    options.events = events;
    options.subject_filter_id = request.subject_id;
    options.delivery_recorded = request.wake_delivery_sender;
    return options;
}

// The stop button reaches the work for exactly as long as it runs.
template <typename Work>
RunOutcome while_stoppable(RunnerSlot& slot, const std::shared_ptr<Work>& work,
                           const std::function<RunOutcome(Work&)>& perform) {
    // Dropping in a destructor empties the slot on an exception too, so the stop button cannot
    // reach work that is over.
    struct Held {
        RunnerSlot& slot;
        ~Held() { slot.drop(); }
    };
    // The callback shares ownership of the work, so the object stays alive for as long as the slot
    // can call it.
    slot.hold([work] { work->stop(); });
    const Held held{slot};
    return perform(*work);
}

RunOutcome check_held(const RunRequest& request, const HeldCheckScope& scope,
                      const std::shared_ptr<taxsite::BrowserManager>& browser,
                      const RunEvents& events, RunnerSlot& slot) {
    auto check = std::make_shared<HeldTaskCheck>(
        browser, request.browser_setup.store, request.email_config,
        core::invoice_pdf_dir_for_today(request.browser_setup.data_dir),
        options_of(request, events));
    return while_stoppable<HeldTaskCheck>(slot, check, [&scope](HeldTaskCheck& work) {
        // Without a chosen number the whole id list is passed on, also when it is empty. With one,
        // only the first id counts, and an empty list makes at(0) throw std::out_of_range.
        return scope.chosen_number.empty()
                   ? work.check_held_tasks(scope.task_ids)
                   : work.settle_with_pick(scope.task_ids.at(0), scope.chosen_number);
    });
}

}  // namespace

// A server name of blanks only counts as not set.
bool email_configured(const model::EmailConfig& config) {
    return config.is_official() || !core::trim(config.email_smtp_server).empty();
}

void RunnerSlot::hold(std::function<void()> stop) {
    const std::lock_guard lock(mutex_);
    stop_ = std::move(stop);
}

void RunnerSlot::drop() {
    const std::lock_guard lock(mutex_);
    stop_ = nullptr;
}

// The callback runs under the lock, so drop() on the worker thread waits until it has returned. It
// must therefore be short and must not call back into the slot, because the mutex is not
// recursive.
bool RunnerSlot::stop() {
    const std::lock_guard lock(mutex_);
    if (!stop_) return false;
    stop_();
    return true;
}

void run_auto_invoice(const RunRequest& request, BrowserQuestions& questions,
                      const RunEvents& events, RunnerSlot& slot) {
    const bool official = request.email_config.is_official();
    if (official) {
        if (std::optional<RunOutcome> refused = check_official_quota(request, events)) {
            events(RunEnded{std::move(*refused)});
            return;
        }
    }
    auto ready = ready_browser(request, questions, events);
    if (RunOutcome* ended = std::get_if<RunOutcome>(&ready)) {
        events(RunEnded{std::move(*ended)});
        return;
    }
    const auto browser = std::get<std::shared_ptr<taxsite::BrowserManager>>(std::move(ready));

    if (request.check_held_first) {
        // Its own end is not the run's: the run's events end once, with the run.
        const RunEvents without_end = [&events](const RunEvent& event) {
            if (!std::holds_alternative<RunEnded>(event)) events(event);
        };
        // The empty scope asks for every held task of the subject.
        const RunOutcome checked = check_held(request, {}, browser, without_end, slot);
        // Having nothing to look up is as good as a finished look-up. Any other reason ends the
        // whole run before a pending task is touched. A stop has to come back as such a reason:
        // the runner below is a new object and knows nothing of a stop sent to the look-up.
        if (checked.reason != RunEndReason::completed &&
            checked.reason != RunEndReason::nothing_to_do) {
            events(RunEnded{checked});
            // The callback is optional, and calling an empty std::function would throw.
            if (request.trigger_result_sync) request.trigger_result_sync();
            return;
        }
    }
    // This one gets the unfiltered events, as its RunEnded is the end of the run.
    auto runner = std::make_shared<AutoInvoiceRunner>(
        browser, request.browser_setup.store, request.email_config,
        core::invoice_pdf_dir_for_today(request.browser_setup.data_dir),
        options_of(request, events));
    // The returned outcome is dropped because run_all_pending has already sent it as RunEnded. The
    // argument true makes it check the bank details of the whole list before the first task.
    while_stoppable<AutoInvoiceRunner>(
        slot, runner, [](AutoInvoiceRunner& work) { return work.run_all_pending(true); });
    if (request.trigger_result_sync) request.trigger_result_sync();
}

void run_held_task_check(const RunRequest& request, const HeldCheckScope& scope,
                         BrowserQuestions& questions, const RunEvents& events, RunnerSlot& slot) {
    auto ready = ready_browser(request, questions, events);
    if (RunOutcome* ended = std::get_if<RunOutcome>(&ready)) {
        events(RunEnded{std::move(*ended)});
        return;
    }
    const auto browser = std::get<std::shared_ptr<taxsite::BrowserManager>>(std::move(ready));
    // The look-up runs while the argument is evaluated, so the slot is already empty when RunEnded
    // goes out.
    events(RunEnded{check_held(request, scope, browser, events, slot)});
    if (request.trigger_result_sync) request.trigger_result_sync();
}

}  // namespace kestrova::issuing
