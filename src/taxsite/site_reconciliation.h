#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "cdp/tab.h"
#include "core/clock.h"
#include "model/invoice_task.h"
#include "taxsite/flow_driver.h"
#include "taxsite/invoice_query.h"
#include "taxsite/reconciliation_match.h"

// Looking a held task up on the tax site: the invoice query for the hold's window, the decision
// over what it lists, and the PDF of the one invoice found. It never types into the invoice form
// and never presses "发票开具"; what becomes of the task is the caller's.
namespace kestrova::taxsite {

struct SiteReconciliation {
    ReconciliationDecision decision;
    std::string queried_at;  // when the query ran, as the site shows times
    // With ReconciliationVerdict::Complete: the PDF from the query's row, or nothing when its
    // download failed (the invoice exists all the same; the reason is in the log).
    std::optional<std::filesystem::path> pdf;
};

// The task that already carries an invoice number; empty when none does.
using InvoiceClaimedBy = std::function<std::string(const std::string& invoice_number)>;

// The query for a held task: its seller, buyer, tax id and total, from the press to now.
InvoiceQuery held_task_query(const model::InvoiceTask& task, core::TimePoint pressed_at,
                             core::TimePoint now);

// On the session's tab. With a chosen number (the merchant's pick among earlier candidates) only
// that listed invoice counts: not listed, it is not found. Throws InvoiceQueryError when the
// query page fails, LoginPageShown on the login page.
SiteReconciliation reconcile_on_site(SiteSession& site, const InvoiceQuery& query,
                                     std::string_view task_id, const InvoiceClaimedBy& claimed_by,
                                     const std::filesystem::path& pdf_dir,
                                     std::string_view chosen_number = {});

// The same in the merchant's tab, paced and stoppable like an invoice attempt, leaving the tab on
// the workbench; every line goes to log_callback as "[{buyer}] {text}". Throws TaxSiteLoginExpired
// on the login page, TaxSiteStopped at a stop, InvoiceQueryError when the query page fails.
SiteReconciliation reconcile_held_task(const std::shared_ptr<cdp::Tab>& page,
                                       const model::InvoiceTask& task, core::TimePoint pressed_at,
                                       const InvoiceClaimedBy& claimed_by,
                                       const std::filesystem::path& pdf_dir,
                                       const LineSink& log_callback, std::stop_token stop,
                                       const TaxSiteFlowOptions& options = {},
                                       std::string_view chosen_number = {});

}  // namespace kestrova::taxsite
