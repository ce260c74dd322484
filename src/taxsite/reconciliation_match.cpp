/*
 * Turns the rows listed for a held task into one of three verdicts, without touching the site: it
 * completes the task only when a single row is left and no other task has it.
 */
#include "taxsite/reconciliation_match.h"

namespace kestrova::taxsite {

ReconciliationDecision decide_reconciliation(const std::vector<ReconciliationCandidate>& listed,
                                             std::string_view task_id,
                                             std::string_view queried_at) {
    ReconciliationDecision decision;
    if (listed.empty()) {
        decision.verdict = ReconciliationVerdict::NotFound;
        decision.message = "税局未查到该发票（查询于 " + std::string(queried_at) + "）";
        return decision;
    }
    const auto claimed_elsewhere = [task_id](const ReconciliationCandidate& row) {
        // A row claimed by this very task passes, so looking the same task up again still gives
        // Complete.
        return !row.claimed_by_task.empty() && row.claimed_by_task != task_id;
    };
    // A count above one never completes by itself: with two rows, one of them claimed elsewhere,
    // the unclaimed one is still left to the merchant.
    if (listed.size() == 1 && !claimed_elsewhere(listed.front())) {
        decision.verdict = ReconciliationVerdict::Complete;
        decision.invoice_number = listed.front().invoice_number;
        decision.message = "已在税局查到发票，自动核实：" + decision.invoice_number;
        return decision;
    }
    decision.verdict = ReconciliationVerdict::ChooseCandidate;
    decision.candidates = listed;
    // One row that reaches here is another task's.
    decision.message = listed.size() == 1 ? "税局查到的发票已由其他任务登记，请核对后选择"
                                          : "税局查到 " + std::to_string(listed.size()) +
                                                " 张可能的发票，请核对后选择";
    return decision;
}

}  // namespace kestrova::taxsite
