#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "taxsite/reconciliation_match.h"

#include "taxsite/dry_run.h"

namespace kestrova::taxsite {
class BrowserManager;
}

// What an issuing run reports while it works, through one stream and in the order it happens.
namespace kestrova::issuing {

// Why a run ended.
enum class RunEndReason {
    // Every task of the run's list was taken in turn.
    completed,
    // There was no task waiting.
    nothing_to_do,
    // The merchant pressed stop.
    stopped_by_merchant,
    // Tasks of a subject lack the bank details; nothing was tried.
    bank_check_refused,
    // The official mailbox has too few mails left, or the quota could not be read.
    quota_refused,
    // The tax site's login ran out: the run stopped there, the later tasks untouched.
    login_expired,
    // The tax browser (or its tab) was closed: the run stopped there, the later tasks untouched.
    browser_closed,
    // No tax-site address is set for the subject: the browser was not started.
    no_tax_address,
    // No browser to work in: a declined browser check or a failed start.
    failed_to_start,
};

// How a run ended and what it did.
struct RunOutcome {
    RunEndReason reason = RunEndReason::completed;
    // For a run that ended early, the text to show (the subjects lacking bank details, the quota,
    // the browser's error); empty when there is nothing to tell.
    std::string message;
    // Tasks issued, put back with a failure reason, and held for the merchant to check.
    std::size_t issued = 0;
    std::size_t failed = 0;
    std::size_t held = 0;
};

// A line of the run log.
struct RunLogLine {
    std::string text;
};

// A task's status changed in the store.
struct TaskChanged {
    std::string task_id;
};

// The run starts on a task: the index-th (from 1) of total.
struct RunProgress {
    std::size_t index = 0;
    std::size_t total = 0;
    std::string buyer_name;
};

// The run is over; sent once, last.
struct RunEnded {
    RunOutcome outcome;
};

// The run had to build a browser manager: from now on it is the section's current one.
struct BrowserKept {
    std::shared_ptr<taxsite::BrowserManager> manager;
};

// The tax browser is open.
struct BrowserOpened {
    // The browser actually used, when it is not the selected one: select and save it.
    std::string changed_choice;
    // Shown in "已自动切换浏览器" and logged, when the manager fell back to another browser.
    std::string fallback_message;
};

// The official mailbox's count in the store changed (quota read, a mail reserved).
struct OfficialMailChanged {};

// A dry run is over; sent once, last.
struct DryRunEnded {
    // The road's report; nothing when the dry run never reached the site.
    std::optional<taxsite::DryRunReport> report;
    // Why it did not (no task to try, no browser, a stop), fit to show; empty with a report.
    std::string refusal;
};

// A look-up of a held task found several invoices, or one that another task carries: the
// merchant picks the task's own among them.
struct HeldTaskCandidates {
    std::string task_id;
    std::string buyer_name;
    std::vector<taxsite::ReconciliationCandidate> candidates;
};

using RunEvent = std::variant<RunLogLine, TaskChanged, RunProgress, RunEnded, BrowserKept,
                              BrowserOpened, OfficialMailChanged, DryRunEnded, HeldTaskCandidates>;

// Where a run's events go; called from the run's thread (and, for log lines, from the work it
// hands on).
using RunEvents = std::function<void(const RunEvent&)>;

}  // namespace kestrova::issuing
