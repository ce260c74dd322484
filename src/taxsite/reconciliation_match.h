#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a look-up of a held task on the tax site's invoice query decides: the rows the site listed
// for the task's buyer, tax id and total within the hold's time window, and which of them other
// tasks already carry.
namespace kestrova::taxsite {

// One invoice the site listed for the held task.
struct ReconciliationCandidate {
    std::string invoice_number;
    std::string issued_at;     // as the site shows it, "2026-07-15 10:04:05" (China time)
    std::string total_amount;  // the tax-inclusive total
    // The task that already carries this invoice number; empty when none does.
    std::string claimed_by_task;
};

enum class ReconciliationVerdict {
    Complete,         // exactly one unclaimed invoice: the task was issued with it
    NotFound,         // nothing listed: the task stays held until the merchant releases it
    ChooseCandidate,  // several, or one that another task carries: the merchant picks
};

struct ReconciliationDecision {
    ReconciliationVerdict verdict = ReconciliationVerdict::NotFound;
    std::string invoice_number;                       // with Complete
    std::vector<ReconciliationCandidate> candidates;  // with ChooseCandidate, as listed
    std::string message;                              // the text for the task's log and history
};

// The decision for the held task `task_id` over the rows the site listed at `queried_at` (shown
// in the not-found text). A row the task itself carries already counts as unclaimed.
ReconciliationDecision decide_reconciliation(const std::vector<ReconciliationCandidate>& listed,
                                             std::string_view task_id, std::string_view queried_at);

}  // namespace kestrova::taxsite
