/*
 * Settles a held task by what the site lists for it. The inner function searches, adds to each row
 * the task that claims it, takes the decision and, when that is Complete, downloads the PDF from
 * the query page still open. The outer one wraps it for a merchant's tab: it builds the paced
 * session and its log, and translates the session's stop and login exceptions into the flow's own.
 */
#include "taxsite/site_reconciliation.h"

#include <chrono>

#include "core/text.h"
#include "taxsite/failure_record.h"
#include "taxsite/flow_outcome.h"
#include "taxsite/form_panels.h"
#include "taxsite/site_home.h"

namespace kestrova::taxsite {

InvoiceQuery held_task_query(const model::InvoiceTask& task, core::TimePoint pressed_at,
                             core::TimePoint now) {
    return {task.invoice_subject_name, task.buyer_name, task.buyer_tax_id,
            task.total_amount,         pressed_at,      now};
}

SiteReconciliation reconcile_on_site(SiteSession& site, const InvoiceQuery& query,
                                     std::string_view task_id, const InvoiceClaimedBy& claimed_by,
                                     const std::filesystem::path& pdf_dir,
                                     std::string_view chosen_number) {
    SiteReconciliation outcome;
    // Taken before the search, so the time in the not-found message is never later than the query
    // itself.
    outcome.queried_at = site_time_text(std::chrono::system_clock::now());
    auto listed = search_issued_invoices(site, query);
    if (!chosen_number.empty()) {
        // Dropping the other rows lets the usual decision apply: the pick alone completes, no row
        // left means not found, and a pick that another task carries is still handed back as a
        // candidate.
        std::erase_if(listed, [chosen_number](const QueriedInvoice& row) {
            return row.invoice_number != chosen_number;
        });
    }
    std::vector<ReconciliationCandidate> candidates;
    for (const auto& row : listed) {
        candidates.push_back({row.invoice_number, row.issued_at, row.total_amount,
                              claimed_by ? claimed_by(row.invoice_number) : std::string()});
    }
    outcome.decision = decide_reconciliation(candidates, task_id, outcome.queried_at);
    site.say(outcome.decision.message);
    if (outcome.decision.verdict == ReconciliationVerdict::Complete) {
        // Complete implies exactly one candidate, and candidates mirror the listed rows one for
        // one, so the first row exists and is the invoice decided on. A failed download leaves the
        // verdict as it is.
        outcome.pdf = download_queried_invoice_pdf(site, listed.front(), pdf_dir);
    }
    return outcome;
}

SiteReconciliation reconcile_held_task(const std::shared_ptr<cdp::Tab>& page,
                                       const model::InvoiceTask& task, core::TimePoint pressed_at,
                                       const InvoiceClaimedBy& claimed_by,
                                       const std::filesystem::path& pdf_dir,
                                       const LineSink& log_callback, std::stop_token stop,
                                       const TaxSiteFlowOptions& options,
                                       std::string_view chosen_number) {
    if (!page) throw TaxSiteFlowError("浏览器未打开");
    const std::string prefix = "[" + task.buyer_name + "] ";
    Pace pace(options.pace, std::move(stop));
    SiteSession site(
        page, pace,
        [&](const std::string& line) {
            const auto text = core::trim(line);
            // Account numbers are masked before the line leaves the session, and blank lines are
            // dropped.
            if (!text.empty() && log_callback) log_callback(prefix + mask_bank_accounts(text));
        },
        options.timeouts);
    // Reaching the menu may need the bank prompt out of the way first.
    site.set_interruption([&site] { clear_bank_prompt_if_shown(site); });
    try {
        SiteReconciliation outcome = reconcile_on_site(
            site, held_task_query(task, pressed_at, std::chrono::system_clock::now()), task.task_id,
            claimed_by, pdf_dir, chosen_number);
        // A run may follow in the same tab, and it starts from the workbench, not the query page.
        return_to_workbench(site);
        return outcome;
    } catch (const StopRequested&) {
        // InvoiceQueryError isn't caught here and reaches the caller unchanged.
        throw TaxSiteStopped();
    } catch (const LoginPageShown&) {
        throw TaxSiteLoginExpired();
    }
}

}  // namespace kestrova::taxsite
